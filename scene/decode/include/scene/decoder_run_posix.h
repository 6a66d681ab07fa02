// A decoder started otherwise than by start_decoder, on POSIX systems: a
// child of this process writing its output into `output_fd`, to be
// collected with collect_decoder_end (decoder_process.h), which reaps it and
// closes the descriptor. The fuzz target runs the decoder's code in a child
// of its own this way.
#pragma once

#include "scene/decoder_process.h"

#include <sys/types.h>

DecoderRunHandle decoder_run_of(pid_t decoder, int output_fd);
