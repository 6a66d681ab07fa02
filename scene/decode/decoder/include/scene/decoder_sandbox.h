// The sprite decoder's sandbox: what is left to a process that decodes an
// image which may have been made to take it over.
#pragma once

#include <string>

// The most address space the decoder may take: the largest image a sprite
// may be, as the decoders make it and as it is written out, many times over.
constexpr unsigned long long DECODER_ADDRESS_SPACE = 1ULL << 30;
// The most processor time it may take, in seconds: past the program's time
// limit, for a decoder nobody is waiting for any more.
constexpr unsigned long long DECODER_CPU_SECONDS = 8;

// Confines this process for good: its address space and processor time
// bounded (setrlimit), and a seccomp filter after which it can read its
// standard input, write its standard output and error, allocate and free
// memory, and end, and nothing else; every other system call fails with
// EPERM. No file can be opened, no socket made, no program started and no
// signal sent. Call it once every library that will be needed is loaded.
// Empty on success; otherwise the reason it could not be done, and the
// caller must not go on.
std::string confine_decoder();
