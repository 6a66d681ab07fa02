// Handing a finished frame to the browser. The main loop runs as it does
// natively, one frame after another; the buffer swap is where the program
// gives the thread back to the browser (through Asyncify) until the page's
// next animation frame, which then shows what was drawn.
#include "frame/frame_state.h"
#include "web/platform/page_keys.h"

#include <emscripten.h>

namespace {

// The flow time the field has been stepped by so far: the sum of every
// frame's time step. The page reads it to tell how far the cloud has gone.
double flow_seconds = 0.0;

}  // namespace

// Called with the frame just drawn still in the drawing buffer and the flow
// time it shows; the page may look at the picture here (once the browser
// has shown the frame, WebGL may have cleared it).
EM_JS(void, frame_drawn, (double flow), {
    if (Module['onFrameDrawn']) Module['onFrameDrawn'](flow);
});

EM_ASYNC_JS(void, wait_for_animation_frame, (), {
    await new Promise(function(resolve) { requestAnimationFrame(function() { resolve(); }); });
});

extern "C" void SDL_GL_SwapBuffers()
{
    // frame_dt is the step this frame's controls have just taken; the picture
    // was drawn before it.
    frame_drawn(flow_seconds);
    flow_seconds += frame_dt;
    page_keys_after_frame();
    wait_for_animation_frame();
}
