#include "scene/scene_drawing.h"

#include "scene/particles.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glut.h>
#include <SDL.h>

GLuint particle_texture = 0xFFFFFFFFu;
PFNGLPOINTPARAMETERFARBPROC glPointParameterfARB = nullptr;
PFNGLPOINTPARAMETERFVARBPROC glPointParameterfvARB = nullptr;

bool bind_point_parameter_entry_points()
{
    glPointParameterfARB = reinterpret_cast<PFNGLPOINTPARAMETERFARBPROC>(
        SDL_GL_GetProcAddress("glPointParameterfARB"));
    glPointParameterfvARB = reinterpret_cast<PFNGLPOINTPARAMETERFVARBPROC>(
        SDL_GL_GetProcAddress("glPointParameterfvARB"));
    return glPointParameterfARB != nullptr && glPointParameterfvARB != nullptr;
}

namespace {

constexpr double TEAPOT_SIZE = 10.0;
// Constant, linear and quadratic terms: sprites shrink with distance from the eye.
constexpr GLfloat POINT_ATTENUATION[3] = {0.0001f, 0.005f, 0.001f};
constexpr GLfloat POINT_FADE_THRESHOLD = 10.0f;
constexpr GLfloat POINT_SIZE_MIN = 1.0f;
constexpr GLfloat POINT_SIZE_MAX = 100000.0f;
constexpr GLfloat PARTICLE_ALPHA = 1.0f;

// The largest point size the implementation can draw: the initial value of
// GL_POINT_SIZE_MAX_ARB. It is taken from the size ranges, which nothing
// writes, since the point-size-max state itself holds our own clamp once a
// frame has been drawn in this context, and a resize may keep the context.
GLfloat implementation_point_size_max()
{
    GLfloat aliased[2] = {0.0f, 0.0f};
    GLfloat smooth[2] = {0.0f, 0.0f};
    glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, aliased);
    glGetFloatv(GL_SMOOTH_POINT_SIZE_RANGE, smooth);
    return aliased[1] > smooth[1] ? aliased[1] : smooth[1];
}

}  // namespace

void draw_scene()
{
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glutWireTeapot(TEAPOT_SIZE);
    draw_particles();
}

void draw_particles()
{
    begin_point_sprites();
    for (const Particle& particle : particles) {
        glColor4f(particle.colour.r, particle.colour.g, particle.colour.b, PARTICLE_ALPHA);
        glVertex3f(FIELD_TO_WORLD * particle.position.x, FIELD_TO_WORLD * particle.position.y,
                   FIELD_TO_WORLD * particle.position.z);
    }
    end_point_sprites();
}

void begin_point_sprites()
{
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, particle_texture);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);  // additive, weighted by the texel's alpha
    glPointParameterfvARB(GL_POINT_DISTANCE_ATTENUATION_ARB, POINT_ATTENUATION);
    // The base size is the largest there is; the attenuation scales it down
    // with distance.
    glPointSize(implementation_point_size_max());
    glPointParameterfARB(GL_POINT_FADE_THRESHOLD_SIZE_ARB, POINT_FADE_THRESHOLD);
    glPointParameterfARB(GL_POINT_SIZE_MIN_ARB, POINT_SIZE_MIN);
    glPointParameterfARB(GL_POINT_SIZE_MAX_ARB, POINT_SIZE_MAX);
    // Each sprite shows the whole texture from corner to corner.
    glTexEnvf(GL_POINT_SPRITE_ARB, GL_COORD_REPLACE_ARB, 1.0f);
    glEnable(GL_POINT_SPRITE_ARB);
    glBegin(GL_POINTS);
}

void end_point_sprites()
{
    glEnd();
    glDisable(GL_POINT_SPRITE_ARB);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}
