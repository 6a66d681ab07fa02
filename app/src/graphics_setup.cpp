#include "app/graphics_setup.h"

#include "app/fatal.h"
#include "scene/texture.h"

#include <SDL.h>

#include <cstring>
#include <iostream>

void init_graphics(int /*argc*/, char** /*argv*/)
{
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // A plain substring test, as the extension string has always been searched here.
    if (extensions == nullptr || std::strstr(extensions, "GL_ARB_point_parameters") == nullptr) {
        fatal_exit("No GL_ARB_point_parameters extension ! Exiting.");
    }

    // The sprite drawing calls both every frame: never leave either null.
    if (!bind_point_parameter_entry_points()) {
        fatal_exit("Can not get adresses of extensions!");
    }

    particle_texture = load_texture(SPRITE_IMAGE_FILE);
    if (particle_texture == 0) {
        std::cout << "can not load image." << std::endl;
    }

    glDisable(GL_LIGHTING);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void delete_particle_texture()
{
    // The name is kept: after this it names no texture until the next set-up.
    glDeleteTextures(1, &particle_texture);
}
