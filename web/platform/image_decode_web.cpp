// The sprite decoding of the web build: the browser build's own image
// loading (image_loading_web.cpp), in this process. There is no separate
// process to decode in here, and the page itself runs in the browser's
// sandbox.
#include "scene/image_decode.h"

#include <SDL_image.h>

SurfaceHandle decode_image(const char* file_name)
{
    return SurfaceHandle(IMG_Load(file_name));
}

void start_image_decoding(const char* /*file_name*/) {}
