#include "app/graphics_setup.h"
#include "app/main_loop.h"
#include "clock/clock.h"

#include <SDL.h>

// SDL's headers rename main on some systems (Windows among them) so that a
// main of SDL's own starts the program; this main is the program's entry
// point itself, and standard output stays where the program was started.
#undef main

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
