// The guarded decoding of decode_image_here, from any SDL source.
#pragma once

#include "scene/image_decode.h"

// Decodes what `source` holds as decode_image_here decodes a file, taking
// the source over; `file_name` gives the type hint, as the file's name
// does. A null source gives null, leaving SDL's error as it is.
SurfaceHandle decode_source_here(SDL_RWops* source, const char* file_name);
