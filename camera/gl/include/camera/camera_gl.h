// The camera's hand-over to the GL: the view of each frame and the
// projection of each drawable size.
#pragma once

#include "camera/camera.h"

// Clears the frame, loads the view matrix of the current pose and draws the scene.
void draw_frame();

// Sets the viewport and the perspective projection for a drawable of the
// given size. A drawable with a side of zero or less keeps the last ones.
void reshape(int width, int height);
