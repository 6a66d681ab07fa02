/*
 * Starts GLUT once per process, then binds the point-parameter entry points and reports whether
 * scene drawing can go ahead.
 */
#include "tests/support/scene_drawing_ready.h"

#include "scene/scene_drawing.h"

#include <GL/glut.h>

bool ready_for_scene_drawing()
{
    static const bool glut_started = [] {
        // glutInit takes a modifiable argc and argv, so the name is a static char array, not a
        // string literal.
        static char name[] = "lorenz_flight_test";
        static char* arguments[] = {name, nullptr};
        int count = 1;
        glutInit(&count, arguments);
        return true;
    }();
    return glut_started && bind_point_parameter_entry_points();
}
