// What the sprite decoder does first, before it is confined: the platform's
// own part (decoder_start_posix.cpp, decoder_start_windows.cpp).
#pragma once

// Readies the decoder's process: a crash ends it as a crash, which the
// program reports as one; standard input and output carry bytes as they
// are; the libraries' messages are bounded; and every image decoder that
// may be needed is loaded now, while libraries can still be opened.
void prepare_decoder_process();
