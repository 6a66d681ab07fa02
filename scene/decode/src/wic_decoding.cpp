// Decoding an image file's bytes on Windows, which has no SDL_image: BMP
// through SDL's own reader, as the shipped sprite has always been read, and
// everything else through the Windows Imaging Component, the image decoders
// every Windows has. What comes out is what IMG_Load would hand over: an SDL
// surface of 1 (a palette image) to 4 bytes per pixel, or null with the
// reason in SDL_GetError().
#include "scene/image_checks.h"
#include "scene/image_decode.h"

#include <windows.h>
// The component's class and format identifiers are defined here, once.
#include <initguid.h>
#include <wincodec.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

template <class Interface>
struct ComRelease {
    void operator()(Interface* object) const { object->Release(); }
};
template <class Interface>
using Com = std::unique_ptr<Interface, ComRelease<Interface>>;

// COM for this thread, for as long as a decoding lasts.
class ComInUse {
public:
    ComInUse() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComInUse()
    {
        if (SUCCEEDED(result_)) {
            CoUninitialize();
        }
    }
    ComInUse(const ComInUse&) = delete;
    ComInUse& operator=(const ComInUse&) = delete;

private:
    HRESULT result_;
};

std::int32_t little_endian(const std::vector<unsigned char>& bytes, std::size_t at, int length)
{
    std::uint32_t value = 0;
    for (int i = length - 1; i >= 0; --i) {
        value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
    }
    return length == 2 ? static_cast<std::int16_t>(value) : static_cast<std::int32_t>(value);
}

// The size a BMP header gives, checked before SDL makes a surface of it.
bool bmp_within_pixel_limit(const std::vector<unsigned char>& bytes)
{
    if (bytes.size() < 26) {
        return true;  // SDL's reader says what is wrong with it
    }
    const bool core_header = little_endian(bytes, 14, 4) == 12;  // the OS/2 header: 16-bit sizes
    const std::int64_t width = core_header ? little_endian(bytes, 18, 2) & 0xFFFF : little_endian(bytes, 18, 4);
    std::int64_t height = core_header ? little_endian(bytes, 20, 2) & 0xFFFF : little_endian(bytes, 22, 4);
    height = height < 0 ? -height : height;  // rows stored top-down
    return width < 0 || width * height <= MAX_IMAGE_PIXELS ||
           within_pixel_limit(static_cast<int>(width), static_cast<int>(height));
}

// SDL 1.2's BMP reader keeps a 32-bit image's alpha in its pixels but gives
// the surface no alpha mask, so the alpha would be lost: the mask the file
// names (its bit fields, in a header of version 3 or later) is put back.
SurfaceHandle with_alpha_of_bmp(SurfaceHandle image, const std::vector<unsigned char>& bytes)
{
    if (image == nullptr || image->format->BitsPerPixel != 32 || bytes.size() < 70 ||
        static_cast<std::uint32_t>(little_endian(bytes, 14, 4)) < 56 ||
        static_cast<std::uint32_t>(little_endian(bytes, 30, 4)) != BI_BITFIELDS) {  // wingdi.h's
        return image;
    }
    const auto alpha_mask = static_cast<std::uint32_t>(little_endian(bytes, 66, 4));
    if (alpha_mask == 0) {
        return image;
    }
    const SDL_PixelFormat* format = image->format;
    SurfaceHandle with_alpha(SDL_CreateRGBSurface(SDL_SWSURFACE, image->w, image->h, 32, format->Rmask, format->Gmask,
                                                  format->Bmask, alpha_mask));
    if (with_alpha == nullptr) {
        return nullptr;
    }
    for (int row = 0; row < image->h; ++row) {
        std::memcpy(static_cast<unsigned char*>(with_alpha->pixels) + static_cast<std::size_t>(row) * with_alpha->pitch,
                    static_cast<const unsigned char*>(image->pixels) + static_cast<std::size_t>(row) * image->pitch,
                    static_cast<std::size_t>(image->w) * 4);
    }
    return with_alpha;
}

SurfaceHandle decode_bmp_with_sdl(const std::vector<unsigned char>& bytes)
{
    SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (source == nullptr) {
        return nullptr;
    }
    return with_alpha_of_bmp(SurfaceHandle(SDL_LoadBMP_RW(source, 1)), bytes);
}

SurfaceHandle failed(const char* format, const char* what, HRESULT result)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    set_reason(std::string("Couldn't ") + what + " the " + (format != nullptr ? std::string(format) + " " : "") +
               "image (Windows Imaging Component error " + code + ")");
    return nullptr;
}

int indexed_bits(const WICPixelFormatGUID& format)
{
    if (format == GUID_WICPixelFormat1bppIndexed) return 1;
    if (format == GUID_WICPixelFormat2bppIndexed) return 2;
    if (format == GUID_WICPixelFormat4bppIndexed) return 4;
    if (format == GUID_WICPixelFormat8bppIndexed) return 8;
    return 0;
}

bool has_alpha(const WICPixelFormatGUID& format)
{
    const WICPixelFormatGUID with_alpha[] = {
        GUID_WICPixelFormat32bppBGRA,  GUID_WICPixelFormat32bppPBGRA,   GUID_WICPixelFormat32bppRGBA,
        GUID_WICPixelFormat32bppPRGBA, GUID_WICPixelFormat64bppRGBA,    GUID_WICPixelFormat64bppPRGBA,
        GUID_WICPixelFormat64bppBGRA,  GUID_WICPixelFormat16bppBGRA5551, GUID_WICPixelFormat128bppRGBAFloat,
    };
    for (const WICPixelFormatGUID& candidate : with_alpha) {
        if (format == candidate) {
            return true;
        }
    }
    return false;
}

// A palette image: the indices, unpacked to a byte each, and the palette.
SurfaceHandle indexed_surface(IWICImagingFactory& factory, IWICBitmapDecoder& decoder, IWICBitmapFrameDecode& frame,
                              int bits, UINT width, UINT height, const char* format)
{
    const UINT packed_stride = (width * static_cast<UINT>(bits) + 7) / 8;
    std::vector<unsigned char> packed(static_cast<std::size_t>(packed_stride) * height);
    HRESULT result = frame.CopyPixels(nullptr, packed_stride, static_cast<UINT>(packed.size()), packed.data());
    if (FAILED(result)) {
        return failed(format, "decode", result);
    }
    IWICPalette* raw_palette = nullptr;
    result = factory.CreatePalette(&raw_palette);
    if (FAILED(result)) {
        return failed(format, "decode", result);
    }
    const Com<IWICPalette> palette(raw_palette);
    if (FAILED(frame.CopyPalette(palette.get())) && FAILED(result = decoder.CopyPalette(palette.get()))) {
        return failed(format, "read the palette of", result);
    }
    WICColor colours[256] = {};
    UINT count = 0;
    palette->GetColors(256, colours, &count);

    SurfaceHandle image(SDL_CreateRGBSurface(SDL_SWSURFACE, static_cast<int>(width), static_cast<int>(height), 8, 0,
                                             0, 0, 0));
    if (image == nullptr) {
        return nullptr;  // SDL has said why
    }
    SDL_Color sdl_colours[256] = {};
    for (UINT i = 0; i < count; ++i) {
        const WICColor c = colours[i];  // 0xAARRGGBB
        sdl_colours[i] = {static_cast<Uint8>(c >> 16), static_cast<Uint8>(c >> 8), static_cast<Uint8>(c),
                          static_cast<Uint8>(c >> 24)};
    }
    SDL_SetColors(image.get(), sdl_colours, 0, static_cast<int>(count));
    const unsigned mask = (1u << bits) - 1;
    auto* pixels = static_cast<unsigned char*>(image->pixels);
    for (UINT row = 0; row < height; ++row) {
        const unsigned char* in = packed.data() + static_cast<std::size_t>(row) * packed_stride;
        unsigned char* out = pixels + static_cast<std::size_t>(row) * image->pitch;
        for (UINT column = 0; column < width; ++column) {
            const UINT bit = column * static_cast<UINT>(bits);
            // The leftmost pixel of a byte sits in its highest bits.
            out[column] = static_cast<unsigned char>(in[bit / 8] >> (8 - bits - bit % 8) & mask);
        }
    }
    return image;
}

// A true-colour image: 32-bit BGRA when it has alpha, 32-bit BGR (the
// fourth byte unused) otherwise. Each is a format every Windows Imaging
// Component converts any image to (Wine's turns no image of 16 bits a
// channel into 24-bit BGR).
SurfaceHandle true_colour_surface(IWICBitmapFrameDecode& frame, bool alpha,
                                  UINT width, UINT height, const char* format)
{
    IWICBitmapSource* raw_converted = nullptr;
    HRESULT result = WICConvertBitmapSource(alpha ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat32bppBGR, &frame,
                                            &raw_converted);
    if (FAILED(result)) {
        return failed(format, "convert", result);
    }
    const Com<IWICBitmapSource> converted(raw_converted);
    // Bytes B, G, R and A (or nothing) in memory: little-endian pixel values.
    SurfaceHandle image(SDL_CreateRGBSurface(SDL_SWSURFACE, static_cast<int>(width), static_cast<int>(height), 32,
                                             0x00FF0000, 0x0000FF00, 0x000000FF, alpha ? 0xFF000000 : 0));
    if (image == nullptr) {
        return nullptr;
    }
    SDL_LockSurface(image.get());
    result = converted->CopyPixels(nullptr, static_cast<UINT>(image->pitch), static_cast<UINT>(image->pitch) * height,
                                   static_cast<BYTE*>(image->pixels));
    SDL_UnlockSurface(image.get());
    if (FAILED(result)) {
        return failed(format, "decode", result);
    }
    return image;
}

SurfaceHandle decode_with_wic(const std::vector<unsigned char>& bytes, const char* file_name)
{
    const char* format = image_format_name(bytes, file_name);
    const ComInUse com;
    IWICImagingFactory* raw_factory = nullptr;
    HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                      reinterpret_cast<void**>(&raw_factory));
    if (FAILED(result)) {
        return failed(format, "read", result);
    }
    const Com<IWICImagingFactory> factory(raw_factory);

    IWICStream* raw_stream = nullptr;
    result = factory->CreateStream(&raw_stream);
    if (FAILED(result)) {
        return failed(format, "read", result);
    }
    const Com<IWICStream> stream(raw_stream);
    static BYTE nothing = 0;  // an empty file still has an address to read from
    result = stream->InitializeFromMemory(bytes.empty() ? &nothing : const_cast<BYTE*>(bytes.data()),
                                          static_cast<DWORD>(bytes.size()));
    if (FAILED(result)) {
        return failed(format, "read", result);
    }

    IWICBitmapDecoder* raw_decoder = nullptr;
    result = factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, &raw_decoder);
    if (result == WINCODEC_ERR_COMPONENTNOTFOUND) {
        set_reason(unreadable_on_windows(bytes, file_name));
        return nullptr;
    }
    if (FAILED(result)) {
        return failed(format, "decode", result);
    }
    const Com<IWICBitmapDecoder> decoder(raw_decoder);
    IWICBitmapFrameDecode* raw_frame = nullptr;
    result = decoder->GetFrame(0, &raw_frame);
    if (FAILED(result)) {
        return failed(format, "decode", result);
    }
    const Com<IWICBitmapFrameDecode> frame(raw_frame);

    UINT width = 0;
    UINT height = 0;
    WICPixelFormatGUID pixel_format{};
    if (FAILED(result = frame->GetSize(&width, &height)) || FAILED(result = frame->GetPixelFormat(&pixel_format))) {
        return failed(format, "decode", result);
    }
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
        return failed(format, "decode", E_INVALIDARG);
    }
    if (!within_pixel_limit(static_cast<int>(width), static_cast<int>(height))) {
        return nullptr;
    }
    const int bits = indexed_bits(pixel_format);
    if (bits > 0) {
        return indexed_surface(*factory, *decoder, *frame, bits, width, height, format);
    }
    return true_colour_surface(*frame, has_alpha(pixel_format), width, height, format);
}

}  // namespace

SurfaceHandle decode_image_bytes(const std::vector<unsigned char>& bytes, const char* file_name)
{
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        if (!bmp_within_pixel_limit(bytes)) {
            return nullptr;
        }
        SurfaceHandle image = decode_bmp_with_sdl(bytes);
        if (image != nullptr) {
            return image;
        }
        // SDL reads no compressed BMP; the Windows Imaging Component reads
        // some. Should it read this one neither, SDL's reason stands.
        const std::string sdl_reason = SDL_GetError();
        image = decode_with_wic(bytes, file_name);
        if (image == nullptr) {
            set_reason(sdl_reason);
        }
        return image;
    }
    return decode_with_wic(bytes, file_name);
}
