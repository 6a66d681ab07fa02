// Drawing of the world: a white wire teapot at the origin, then every particle
// as a textured, additively blended, distance-attenuated point sprite.
#pragma once

// The teapot comes from GLUT, which prepare_teapot (app/main_loop.h) sets up
// once at start-up.
void draw_scene();
void draw_particles();
void begin_point_sprites();
void end_point_sprites();
