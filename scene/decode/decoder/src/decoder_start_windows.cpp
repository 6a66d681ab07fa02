// The sprite decoder's start on Windows: a crash ends it at once, with the
// exception's code as its exit code, which the program reports as a crash,
// and never with a dialog or a debugger (the job it runs in says the same,
// where the system enforces it); and its standard input and output in
// binary mode, so that the C library changes no byte of them.
#include "scene/decoder_start.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

namespace {

LONG WINAPI end_with_the_exception(EXCEPTION_POINTERS* exception)
{
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void prepare_decoder_process()
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(end_with_the_exception);
    _setmode(0, _O_BINARY);
    _setmode(1, _O_BINARY);
}
