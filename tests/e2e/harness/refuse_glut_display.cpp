// Loaded into the program with LD_PRELOAD: GLUT's own display connection
// fails, as it does when the X server turns that one client away; every
// other caller of XOpenDisplay (the program's display check among them)
// gets the real connection. GLUT is told apart by the library the call
// comes from, so nothing depends on how many connections start-up makes.
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstring>

extern "C" Display* XOpenDisplay(const char* name)
{
    using Open = Display* (*)(const char*);
    static const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "XOpenDisplay"));
    Dl_info caller{};
    if (dladdr(__builtin_return_address(0), &caller) != 0 && caller.dli_fname != nullptr &&
        std::strstr(caller.dli_fname, "libglut") != nullptr) {
        return nullptr;
    }
    return real(name);
}
