#include "scene/texture.h"

#include <GL/glu.h>
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr std::size_t RGBA_BYTES = 4;

struct MemoryRelease {
    void operator()(Uint8* memory) const { std::free(memory); }
};
// The pixel buffer, from malloc so that a refused allocation comes back as
// null instead of an exception, and freed when its handle goes.
using PixelBuffer = std::unique_ptr<Uint8, MemoryRelease>;

// Reads the pixel value at `bytes` as SDL_GetRGBA expects it. Three-byte
// pixels are taken as little-endian on every machine. False for a pixel
// width that no true-colour or palette format has.
bool fetch_pixel(const Uint8* bytes, int bytes_per_pixel, Uint32& value)
{
    switch (bytes_per_pixel) {
    case 1:
        value = bytes[0];
        return true;
    case 2: {
        Uint16 word;
        std::memcpy(&word, bytes, sizeof word);
        value = word;
        return true;
    }
    case 3:
        value = static_cast<Uint32>(bytes[0]) | static_cast<Uint32>(bytes[1]) << 8 |
                static_cast<Uint32>(bytes[2]) << 16;
        return true;
    case 4:
        std::memcpy(&value, bytes, sizeof value);
        return true;
    default:
        return false;
    }
}

// Fills `buffer` with the surface's pixels as RGBA bytes, bottom row first
// (the order GL expects texture rows in), each row left to right. The
// surface must be locked.
bool convert_pixels(const SDL_Surface* image, Uint8* buffer)
{
    const int bytes_per_pixel = image->format->BytesPerPixel;
    const auto* pixels = static_cast<const Uint8*>(image->pixels);
    // An image without an alpha channel is opaque. Palette colours read from
    // a file may carry a stray alpha (a BMP palette's reserved byte, usually
    // 0), which the decoding passes on: it must not make the sprite vanish.
    const bool opaque = image->format->Amask == 0;
    Uint8* out = buffer;
    for (int row = image->h - 1; row >= 0; --row) {
        const Uint8* row_start = pixels + static_cast<std::size_t>(row) * image->pitch;
        for (int column = 0; column < image->w; ++column) {
            Uint32 value = 0;
            if (!fetch_pixel(row_start + static_cast<std::size_t>(column) * bytes_per_pixel,
                             bytes_per_pixel, value)) {
                std::printf("Image bpp of %d unusable\n", bytes_per_pixel);
                return false;
            }
            SDL_GetRGBA(value, image->format, &out[0], &out[1], &out[2], &out[3]);
            if (opaque) {
                out[3] = 0xFF;
            }
            out += RGBA_BYTES;
        }
    }
    return true;
}

// Reports a GL error of the texture creation and gives up the name made for it.
GLuint fail_with_gl_error(GLenum error, GLuint texture)
{
    if (error == GL_OUT_OF_MEMORY) {
        std::printf("Out of texture memory!\n");
    }
    glDeleteTextures(1, &texture);
    return 0;
}

}  // namespace

bool rgba_buffer_bytes(std::size_t width, std::size_t height, std::size_t& bytes)
{
    const std::size_t max = static_cast<std::size_t>(-1);
    if (width != 0 && height > max / RGBA_BYTES / width) {
        return false;
    }
    bytes = width * height * RGBA_BYTES;
    return true;
}

bool glu_source_buffer_bytes(std::size_t width, std::size_t height, std::size_t& bytes)
{
    return height != static_cast<std::size_t>(-1) && rgba_buffer_bytes(width, height + 1, bytes);
}

GLuint load_texture(const char* file_name)
{
    return texture_from_image(decode_image(file_name));
}

GLuint texture_from_image(SurfaceHandle image)
{
    if (image == nullptr) {
        std::printf("SDL_Image load error: %s\n", SDL_GetError());
        return 0;
    }
    if (image->format->BytesPerPixel < 2) {
        // Palette images are still converted through their palette.
        std::printf("Bad image -- not true color!\n");
    }

    // A hostile or absurd image size must not wrap around into a small
    // buffer or take the program down: refuse it and go on without sprites.
    std::size_t pixel_bytes = 0;
    std::size_t buffer_bytes = 0;
    PixelBuffer buffer;
    if (image->w >= 0 && image->h >= 0) {
        const auto width = static_cast<std::size_t>(image->w);
        const auto height = static_cast<std::size_t>(image->h);
        if (rgba_buffer_bytes(width, height, pixel_bytes) &&
            glu_source_buffer_bytes(width, height, buffer_bytes)) {
            buffer.reset(static_cast<Uint8*>(std::malloc(buffer_bytes > 0 ? buffer_bytes : 1)));
        }
    }
    if (buffer == nullptr) {
        std::printf("Image of %d x %d pixels is too large to load\n", image->w, image->h);
        return 0;
    }

    std::memset(buffer.get() + pixel_bytes, 0, buffer_bytes - pixel_bytes);  // the spare row GLU may read

    SDL_LockSurface(image.get());
    const bool converted = convert_pixels(image.get(), buffer.get());
    SDL_UnlockSurface(image.get());
    const int width = image->w;
    const int height = image->h;
    image.reset();  // the decoded image is not needed past here
    if (!converted) {
        return 0;
    }

    // Errors left by earlier GL work must not count against this load.
    while (glGetError() != GL_NO_ERROR) {
    }

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        return fail_with_gl_error(error, texture);
    }

    gluBuild2DMipmaps(GL_TEXTURE_2D, 4, width, height, GL_RGBA, GL_UNSIGNED_BYTE, buffer.get());
    buffer.reset();

    error = glGetError();
    if (error != GL_NO_ERROR) {
        return fail_with_gl_error(error, texture);
    }
    return texture;
}
