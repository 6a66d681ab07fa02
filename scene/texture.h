// Loading an image file into a mipmapped RGBA texture of the current GL context.
#pragma once

#include <GL/gl.h>

// Returns the new texture's name, bound to GL_TEXTURE_2D, or 0 when no texture
// could be made (the reason is printed to standard output).
GLuint load_texture(const char* file_name);
