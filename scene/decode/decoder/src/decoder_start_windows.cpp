// The sprite decoder's start on Windows: no dialog for any error of its own
// (a crash ends it, and the program reports it), and its standard input and
// output in binary mode, so that the C library changes no byte of them.
#include "scene/decoder_start.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

void prepare_decoder_process()
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    _setmode(0, _O_BINARY);
    _setmode(1, _O_BINARY);
}
