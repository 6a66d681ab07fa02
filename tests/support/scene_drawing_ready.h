// Readies the current GL context for the scene drawing as the program's
// start-up does: GLUT initialised once (the teapot needs it; DISPLAY names
// the test's X server) and the point-parameter entry points bound.
#pragma once

// True when both succeeded.
bool ready_for_scene_drawing();
