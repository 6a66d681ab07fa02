/*
 * Names an image's format from its first bytes, words the reason a file cannot be read on Windows,
 * and checks an image against the pixel limit with SDL's error set. image_format_name tries a
 * fixed table of signatures in order, first match winning, and falls back to a TGA extension.
 * unreadable_on_windows builds its message on that name, and within_pixel_limit reports through
 * set_reason.
 */
#include "scene/image_checks.h"

#include "scene/image_decode.h"

#include <cctype>
#include <cstring>

namespace {

bool starts_with(const std::vector<unsigned char>& bytes, std::size_t at, const char* text, std::size_t length)
{
    // The size test comes first, so a file shorter than the signature never matches and memcmp
    // never reads past its end.
    return bytes.size() >= at + length && std::memcmp(bytes.data() + at, text, length) == 0;
}

template <std::size_t N>
bool starts_with(const std::vector<unsigned char>& bytes, const char (&text)[N], std::size_t at = 0)
{
    // N counts the array, so embedded zeros take part: "\0\0\1\0" has N = 5 and compares four
    // bytes.
    return starts_with(bytes, at, text, N - 1);  // without the terminating zero
}

bool has_extension(const char* file_name, const char* extension)
{
    const char* dot = file_name != nullptr ? std::strrchr(file_name, '.') : nullptr;
    // Equal lengths make the match exact: "a.tgax" fails, as does a name without a dot. Only the
    // file's characters are lowered, so the extension must be passed in lower case.
    if (dot == nullptr || std::strlen(dot + 1) != std::strlen(extension)) {
        return false;
    }
    for (std::size_t i = 0; extension[i] != '\0'; ++i) {
        if (std::tolower(static_cast<unsigned char>(dot[1 + i])) != extension[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

const char* image_format_name(const std::vector<unsigned char>& bytes, const char* file_name)
{
    // Signatures, longest and most particular first where two share a start.
    struct Signature {
        const char* format;
        bool (*matches)(const std::vector<unsigned char>&);
    };
    static const Signature signatures[] = {
        {"PNG", [](const auto& b) { return starts_with(b, "\x89PNG\r\n\x1A\n"); }},
        {"GIF", [](const auto& b) { return starts_with(b, "GIF87a") || starts_with(b, "GIF89a"); }},
        {"JPEG", [](const auto& b) { return starts_with(b, "\xFF\xD8\xFF"); }},
        {"BMP", [](const auto& b) { return starts_with(b, "BM"); }},
        {"TIFF", [](const auto& b) { return starts_with(b, "II*\0") || starts_with(b, "MM\0*"); }},
        {"JPEG XR", [](const auto& b) { return starts_with(b, "II\xBC"); }},
        {"WebP", [](const auto& b) { return starts_with(b, "RIFF") && starts_with(b, "WEBP", 8); }},
        {"ICO", [](const auto& b) { return starts_with(b, "\0\0\1\0"); }},
        {"CUR", [](const auto& b) { return starts_with(b, "\0\0\2\0"); }},
        {"DDS", [](const auto& b) { return starts_with(b, "DDS "); }},
        {"PCX", [](const auto& b) { return starts_with(b, "\x0A\x05\x01"); }},
        {"XPM", [](const auto& b) { return starts_with(b, "/* XPM */"); }},
        {"XCF", [](const auto& b) { return starts_with(b, "gimp xcf "); }},
        {"XV thumbnail", [](const auto& b) { return starts_with(b, "P7 332"); }},
        {"PNM", [](const auto& b) { return b.size() >= 2 && b[0] == 'P' && b[1] >= '1' && b[1] <= '6'; }},
        {"ILBM", [](const auto& b) {
             return starts_with(b, "FORM") && (starts_with(b, "ILBM", 8) || starts_with(b, "PBM ", 8));
         }},
    };
    for (const Signature& signature : signatures) {
        if (signature.matches(bytes)) {
            return signature.format;
        }
    }
    // TGA has no signature, so only the name can tell it; null when nothing matches.
    return has_extension(file_name, "tga") ? "TGA" : nullptr;
}

const char* const WINDOWS_IMAGE_FORMATS = "BMP, PNG, JPEG, GIF, TIFF, ICO and JPEG XR";

std::string unreadable_on_windows(const std::vector<unsigned char>& bytes, const char* file_name)
{
    const char* format = image_format_name(bytes, file_name);
    const std::string readable = std::string("Windows reads ") + WINDOWS_IMAGE_FORMATS + " images";
    if (format == nullptr) {
        return "Unsupported image format: " + readable;
    }
    return std::string("This is a ") + format + " image, which Windows cannot read: " + readable;
}

void set_reason(const std::string& reason)
{
    constexpr std::size_t PIECE = 127;
    std::string pieces[5];
    // Splits the reason into pieces of at most 127 characters, each passed as its own %s. A
    // 200-character reason gives pieces[0] of 127 and pieces[1] of 73. Only the first 635
    // characters are passed.
    for (std::size_t i = 0; i < 5 && i * PIECE < reason.size(); ++i) {
        pieces[i] = reason.substr(i * PIECE, PIECE);
    }
    SDL_SetError("%s%s%s%s%s", pieces[0].c_str(), pieces[1].c_str(), pieces[2].c_str(), pieces[3].c_str(),
                 pieces[4].c_str());
}

bool within_pixel_limit(int width, int height)
{
    // The product is taken in long long: 70000 x 70000 is 4.9e9, beyond int.
    if (static_cast<long long>(width) * height > MAX_IMAGE_PIXELS) {
        set_reason("The image has " + std::to_string(width) + " x " + std::to_string(height) + " pixels, more than the " +
                   std::to_string(MAX_IMAGE_PIXELS) + " a sprite may have");
        return false;
    }
    return true;
}
