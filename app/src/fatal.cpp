#include "app/fatal.h"

#include <SDL.h>

#include <cstdlib>
#include <iostream>

void fatal_exit(const char* message)
{
    std::cout << message << std::endl;  // endl flushes: the line must reach a pipe too
    SDL_Quit();
    std::exit(2);
}
