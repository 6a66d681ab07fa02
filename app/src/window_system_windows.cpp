// The start-up's part of Windows: its window system reports errors through
// the calls that fail, which SDL turns into a mode that cannot be set, and
// GLUT needs no connection of its own.
#include "window_system.h"

void trap_window_system_errors() {}

bool window_system_errors_seen()
{
    return false;
}

bool window_system_reachable_for_glut()
{
    return true;
}
