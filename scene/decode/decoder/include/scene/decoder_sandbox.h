// The sprite decoder's sandbox: what is left to a process that decodes an
// image which may have been made to take it over.
#pragma once

#include "scene/image_decode.h"  // the limits: DECODER_ADDRESS_SPACE, DECODER_CPU_SECONDS

#include <string>

// Sees this process confined for good, or says why it cannot be. Empty on
// success; otherwise the reason, in the words "The image decoder cannot
// sandbox itself here (...), so it decodes nothing", and the caller must not
// go on. Call it once every library that will be needed is loaded.
//
// On Linux (decoder_sandbox.cpp) the decoder confines itself: its address
// space and processor time bounded (setrlimit), and a seccomp filter after
// which it can read its standard input, write its standard output and
// error, allocate and free memory, and end, and nothing else; every other
// system call fails with EPERM. No file can be opened, no socket made, no
// program started and no signal sent.
//
// On Windows (decoder_sandbox_windows.cpp) the program confines it before
// it starts (decoder_process_windows.cpp): a restricted token of low
// integrity, and a job that bounds its memory, its processor time and its
// processes to itself. The decoder checks that it has all of these, and
// refuses to decode without any one of them.
std::string confine_decoder();
