// Checks that every platform's decoding makes of an image file before its
// pixels reach the program (what format the file is in, for a reason that
// names it, and whether its size is one a sprite may have), and how every
// reason is handed on.
#pragma once

#include <string>
#include <vector>

// The name of the file's image format ("PNG", "PCX", ...), told from its
// first bytes as the decoders tell it, or, for TGA, which has no signature,
// from a file name ending in ".tga". Null for none of them.
const char* image_format_name(const std::vector<unsigned char>& bytes, const char* file_name);

// The formats the Windows Imaging Component reads on every Windows, and the
// reason given for a file in any other: one line naming the file's format
// (when it is one of those image_format_name knows) and these.
extern const char* const WINDOWS_IMAGE_FORMATS;
std::string unreadable_on_windows(const std::vector<unsigned char>& bytes, const char* file_name);

// Hands on a reason in SDL_GetError(), whole. (SDL 1.2 itself keeps at
// most 127 characters of each piece of an error and formats no 64-bit
// numbers; the reasons here are made whole before and handed on in pieces.)
void set_reason(const std::string& reason);

// True for an image of at most MAX_IMAGE_PIXELS pixels; false, with the
// reason in SDL_GetError(), for a larger one.
bool within_pixel_limit(int width, int height);
