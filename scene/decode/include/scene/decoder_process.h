// The platform's side of running the sprite decoder, one file for each
// platform (decoder_process_posix.cpp, decoder_process_windows.cpp): the
// image file, opened so that nothing waits on it; the decoder started on it
// with that file as its standard input and a pipe as its standard output;
// and its end, collected against a deadline.
#pragma once

#include "scene/decoder_output.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ImageFile;  // an open image file
struct ImageFileClose {
    void operator()(ImageFile* file) const;
};
using ImageFileHandle = std::unique_ptr<ImageFile, ImageFileClose>;

// Opens the file for reading. A FIFO or device of that name holds up neither
// this process nor the decoder. Null, with the reason in `failure`, when it
// cannot be opened.
ImageFileHandle open_image_file(const char* file_name, std::string& failure);

// The whole file, when it is a regular file of exactly `size` bytes.
std::optional<std::vector<unsigned char>> regular_file_bytes(const ImageFile& file, std::size_t size);

struct DecoderRun;  // a started decoder, and the reading end of its output
struct DecoderRunEnd {
    void operator()(DecoderRun* run) const;  // stops and reaps a decoder never collected
};
using DecoderRunHandle = std::unique_ptr<DecoderRun, DecoderRunEnd>;

// Starts `decoder file_name` with the open image as its standard input and a
// pipe as its standard output, and none of this process's other files,
// windows or connections. Null, with the reason in `failure`, when it cannot
// be started.
DecoderRunHandle start_decoder(const std::string& decoder, const ImageFile& image, const std::string& file_name,
                               std::string& failure);

// Reads the decoder's output until it ends, or until the output passes
// what a decoder may write (append_decoder_output) or the deadline passes,
// when it is stopped. The decoder
// has ended and been reaped when this returns.
DecoderEnd collect_decoder_end(DecoderRun& run, std::chrono::steady_clock::time_point deadline);
