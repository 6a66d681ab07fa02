// Decoders that go astray for real, as SDL_image's do on damaged files, for
// the cases of decoding in other processes.
#pragma once

#include "scene/image_decode.h"

#include <string>

SurfaceHandle crashing_decoder(const char* file_name);  // SIGSEGV
SurfaceHandle aborting_decoder(const char* file_name);
SurfaceHandle exiting_decoder(const char* file_name);   // ends its process, status 0, without a result
SurfaceHandle looping_decoder(const char* file_name);   // never returns
SurfaceHandle failing_decoder(const char* file_name);   // "Not an image: 42"
// Prints "warning N" lines without end (100000 of them) on standard
// error, then fails with "gave up".
SurfaceHandle flooding_decoder(const char* file_name);

// What reaches standard error of flooding_decoder's messages: the first
// DECODER_MESSAGE_LINES lines.
std::string passed_on_flood();
