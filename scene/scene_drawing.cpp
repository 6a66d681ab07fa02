// PLACEHOLDER: to be replaced by the real implementation.
#include "scene/scene_drawing.h"
#include <GL/glut.h>
#include <X11/Xlib.h>
// Returns false when no X display can be opened, leaving GLUT untouched; otherwise it initialises
// GLUT with a one-entry argument list.
bool prepare_teapot()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XCloseDisplay(display);
    // Static storage keeps the name and the argument array alive after this call returns.
    static char name[] = "lorenz_flight";
    static char* arguments[] = {name, nullptr};
    int count = 1;
    glutInit(&count, arguments);
    return true;
}
void draw_scene() { glColor4f(1, 1, 1, 1); glutWireTeapot(10.0); draw_particles(); }
void draw_particles() {}
void begin_point_sprites() {}
void end_point_sprites() {}
