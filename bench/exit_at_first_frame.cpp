// Loaded into the program with LD_PRELOAD by scripts/time-start-up: the
// program's first buffer swap, its first frame shown, ends it there, so
// that the time the whole process takes is its start-up.
#include <dlfcn.h>
#include <unistd.h>

extern "C" void SDL_GL_SwapBuffers()
{
    using Swap = void (*)();
    const auto swap = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapBuffers"));
    if (swap != nullptr) {
        swap();
    }
    _exit(swap != nullptr ? 0 : 1);
}
