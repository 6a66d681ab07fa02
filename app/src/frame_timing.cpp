/*
 * Ends each frame at the clock reading, and shows a refreshed caption as the window title.
 */
#include "app/frame_timing.h"

#include "clock/clock.h"

#include <SDL.h>

void update_frame_timing()
{
    if (const char* caption = end_frame_at(clock_seconds())) {
        SDL_WM_SetCaption(caption, caption);
    }
}
