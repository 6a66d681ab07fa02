// The sprite decoding for platforms without processes (a browser build):
// in this process, through the guarded source alone.
#include "scene/image_decode.h"

SurfaceHandle decode_image(const char* file_name)
{
    return decode_image_here(file_name);
}

void start_image_decoder(const char* /*first_file_name*/) {}
