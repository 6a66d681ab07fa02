// Loading an image file into a mipmapped RGBA texture of the current GL context.
#pragma once

#include "scene/image_decode.h"

#include <GL/gl.h>

#include <cstddef>

// Returns the new texture's name, bound to GL_TEXTURE_2D, or 0 when no texture
// could be made (the reason is printed to standard output). The file is
// decoded by decode_image (image_decode.h), so a damaged file costs a reason,
// never a hang or a crash. GL errors pending before the call do not count
// against the load.
GLuint load_texture(const char* file_name);

// load_texture's work once the file is decoded: `image` is the decoded
// image, or null with the reason in SDL_GetError().
GLuint texture_from_image(SurfaceHandle image);

// The size in bytes of a packed RGBA buffer of width x height pixels. False
// when that size does not fit in a size_t.
bool rgba_buffer_bytes(std::size_t width, std::size_t height, std::size_t& bytes);

// The size in bytes of the buffer the loader hands to gluBuild2DMipmaps for
// width x height pixels: the packed RGBA pixels and one row more. GLU reads
// one pixel past the end of an image whose width is a power of two and whose
// height is not (1 x 48, 2 x 48, 4 x 100, ...), so an exactly sized buffer
// lets it read memory that is not ours; the spare row, zeroed, gives it
// something harmless to read. False when the size does not fit in a size_t.
bool glu_source_buffer_bytes(std::size_t width, std::size_t height, std::size_t& bytes);
