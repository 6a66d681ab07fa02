// Image loading for the web build. Emscripten's SDL 1.2 keeps surfaces in
// canvases and, with an OpenGL screen, drops a loaded image's canvas at once,
// so the loader's lock/read/unlock of the pixels fails there. Here a loaded
// image is an ordinary surface in memory: decoded by stb_image (emscripten's
// STB_IMAGE library, which reads the same BMP and PNG files), 32 bits per
// pixel, red in the lowest byte.
#include <SDL.h>

#include <cstdlib>
#include <new>
#include <string>

extern "C" {
unsigned char* stbi_load(const char* file_name, int* width, int* height, int* channels, int wanted_channels);
void stbi_image_free(void* pixels);
const char* stbi_failure_reason();
}

namespace {

constexpr int BYTES_PER_PIXEL = 4;
constexpr int CHANNELS_WITH_ALPHA = 4;
constexpr int GREY_WITH_ALPHA = 2;

std::string last_error = "no error";

struct LoadedImage {
    SDL_Surface surface;
    SDL_PixelFormat format;
};

}  // namespace

extern "C" {

SDL_Surface* IMG_Load(const char* file_name)
{
    int width = 0;
    int height = 0;
    int channels = 0;
    unsigned char* pixels = stbi_load(file_name, &width, &height, &channels, BYTES_PER_PIXEL);
    if (pixels == nullptr) {
        const char* reason = stbi_failure_reason();
        last_error = std::string("Couldn't load ") + file_name + ": " + (reason != nullptr ? reason : "unknown");
        return nullptr;
    }
    auto* image = new (std::nothrow) LoadedImage{};
    if (image == nullptr) {
        stbi_image_free(pixels);
        last_error = "Out of memory";
        return nullptr;
    }
    const bool has_alpha = channels == CHANNELS_WITH_ALPHA || channels == GREY_WITH_ALPHA;
    SDL_PixelFormat& format = image->format;
    format.BitsPerPixel = 32;
    format.BytesPerPixel = BYTES_PER_PIXEL;
    format.Rmask = 0x000000FFu;
    format.Gmask = 0x0000FF00u;
    format.Bmask = 0x00FF0000u;
    format.Amask = has_alpha ? 0xFF000000u : 0u;
    format.Rshift = 0;
    format.Gshift = 8;
    format.Bshift = 16;
    format.Ashift = 24;
    SDL_Surface& surface = image->surface;
    surface.format = &format;
    surface.w = width;
    surface.h = height;
    surface.pitch = width * BYTES_PER_PIXEL;
    surface.pixels = pixels;
    surface.refcount = 1;
    return &surface;
}

// The pixels of a loaded image are always in memory.
int SDL_LockSurface(SDL_Surface*)
{
    return 0;
}

void SDL_UnlockSurface(SDL_Surface*) {}

void SDL_FreeSurface(SDL_Surface* surface)
{
    if (surface == nullptr) {
        return;
    }
    stbi_image_free(surface->pixels);
    delete reinterpret_cast<LoadedImage*>(surface);
}

void SDL_GetRGBA(Uint32 pixel, const SDL_PixelFormat* format, Uint8* r, Uint8* g, Uint8* b, Uint8* a)
{
    *r = static_cast<Uint8>((pixel & format->Rmask) >> format->Rshift);
    *g = static_cast<Uint8>((pixel & format->Gmask) >> format->Gshift);
    *b = static_cast<Uint8>((pixel & format->Bmask) >> format->Bshift);
    *a = format->Amask != 0 ? static_cast<Uint8>((pixel & format->Amask) >> format->Ashift) : 0xFF;
}

const char* SDL_GetError()
{
    return last_error.c_str();
}

}  // extern "C"
