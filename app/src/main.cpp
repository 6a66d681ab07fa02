#include "app/graphics_setup.h"
#include "app/main_loop.h"
#include "clock/clock.h"

#include <SDL.h>

int main(int argc, char** argv)
{
    clock_begin_calibration();
    init_application(argc, argv);
    clock_end_calibration();  // the whole start-up is the calibration interval
    run_main_loop();
    delete_particle_texture();
    SDL_Quit();
    return 0;
}
