#include "camera/camera_gl.h"

#include "scene/scene_drawing.h"

#include <GL/gl.h>

void draw_frame()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(view_matrix(camera_position, camera_orientation).data());
    draw_scene();
}

void reshape(int width, int height)
{
    // An empty drawable (a minimised window, say) has no shape to fit: the
    // last projection and viewport stay, rather than an empty frustum that
    // the GL would reject or a 0/0 half-extent.
    if (width <= 0 || height <= 0) {
        glMatrixMode(GL_MODELVIEW);
        return;
    }

    glViewport(0, 0, width, height);
    const FrustumExtents extents = frustum_half_extents(width, height);
    const double x = extents.x;
    const double y = extents.y;

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-x, x, -y, y, near_plane, far_plane);
    glMatrixMode(GL_MODELVIEW);
}
