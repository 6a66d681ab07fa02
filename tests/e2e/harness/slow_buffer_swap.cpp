// Loaded into the program with LD_PRELOAD: every buffer swap takes
// SLOW_SWAP_MILLISECONDS longer, so that every frame lasts at least that
// long, as on a slow machine or under an emulator.
#include <dlfcn.h>

#include <chrono>
#include <thread>

constexpr int SLOW_SWAP_MILLISECONDS = 400;

extern "C" void SDL_GL_SwapBuffers()
{
    using Swap = void (*)();
    static const Swap swap = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapBuffers"));
    std::this_thread::sleep_for(std::chrono::milliseconds(SLOW_SWAP_MILLISECONDS));
    swap();
}
