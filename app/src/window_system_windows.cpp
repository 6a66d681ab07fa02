// The start-up's part of Windows: its window system reports errors through
// the calls that fail, which SDL turns into a mode that cannot be set, and
// GLUT needs no connection of its own.
#include "window_system.h"

#include <cstdlib>

void trap_window_system_errors() {}

bool window_system_errors_seen()
{
    return false;
}

bool window_system_reachable_for_glut()
{
    // GLUT takes a DISPLAY variable, which some X servers for Windows (and
    // Wine, from the system it runs on) leave set, for the name of a
    // Windows display device; none has such a name, and it would warn at
    // every start that it cannot find the screen. Windows's own screen it
    // finds without a name.
    _putenv("DISPLAY=");
    return true;
}
