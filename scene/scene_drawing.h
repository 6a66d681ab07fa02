// Drawing of the world: a white wire teapot at the origin, then every particle
// as a textured, additively blended, distance-attenuated point sprite.
#pragma once

// The teapot comes from GLUT, which must be initialised once before it draws
// and which needs an X display of its own to do so. Returns false when no
// display can be opened (the teapot could not be drawn); call it once, after
// the first video mode is set. GLUT never sees the program's own arguments:
// they must have no effect.
bool prepare_teapot();

void draw_scene();
void draw_particles();
void begin_point_sprites();
void end_point_sprites();
