// Decoding in a child process with a time limit (POSIX), and the decoder
// process that forks those children for the program: decode_image where the
// platform has processes.
#pragma once

#include "scene/image_decode.h"

#include <sys/types.h>

#include <chrono>
#include <string>

using ImageDecoder = SurfaceHandle (*)(const char* file_name);

// How long the sprite's decoding may take. A sprite decodes in a few
// milliseconds, and even an image of a quarter of a gigapixel in well under
// this on a busy machine; a decoder still busy after this long has gone
// astray, and the program should reach its first frame within a few seconds
// all the same.
constexpr std::chrono::milliseconds DECODE_TIME_LIMIT{4000};

// How many lines of the decoder's own messages on standard error are passed
// on. A looping decoder can print the same warning hundreds of thousands of
// times a second, into the user's journal when the program runs from the menu.
constexpr int DECODER_MESSAGE_LINES = 20;

// The reasons given for a decoder that went astray, in SDL_GetError().
extern const char* const DECODER_CRASHED;
std::string decoder_timed_out(std::chrono::milliseconds time_limit);

// Runs `decoder` on the file in a child process and hands back what it
// decoded, rebuilt in this process: a surface of the same size and pixel
// format (masks, palette) holding the same pixel values. Null, with the
// reason in SDL_GetError(), when the decoder fails (its own reason), dies
// or ends without handing an image back (DECODER_CRASHED), or is still
// running after `time_limit` (decoder_timed_out; the child is then killed).
// The child is reaped before this returns.
//
// Standard output is flushed before the child is made, and the child never
// writes to it, so nothing buffered there comes out twice. The child does
// nothing but decode and send the result back; the first
// DECODER_MESSAGE_LINES lines it writes to standard error are passed on.
SurfaceHandle decode_in_child(const char* file_name, ImageDecoder decoder, std::chrono::milliseconds time_limit);

// How much longer than the decoding's own time limit the program waits for
// the decoder process to hand it a decoding child. It does so at once; one
// that is still silent after this has gone astray itself, and is stopped.
constexpr std::chrono::milliseconds DECODER_PROCESS_GRACE{2000};

// start_image_decoder with another decoder and time limit for the decoder
// process's children. Does nothing while a decoder process runs, and leaves
// decode_image forking for itself when none can be made.
//
// decode_image then sends the file name to the decoder process, which hands
// it to a child of its own and the child's ends to decode_image, which
// reads the result as decode_in_child does (the time limit counted from
// then). When the decoder process has gone, decode_image stops using it and
// calls decode_in_child itself; when it does not answer in the time limit
// and DECODER_PROCESS_GRACE, it is stopped and the reason is
// decoder_timed_out. The decoder process ends with the program.
void start_decoder_process(ImageDecoder decoder, std::chrono::milliseconds time_limit);

// Ends the decoder process, if one runs; decode_image forks for itself again.
void stop_image_decoder();

// The decoder process, or -1 when none runs.
pid_t image_decoder_pid();
