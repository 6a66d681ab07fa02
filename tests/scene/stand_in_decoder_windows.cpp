// A stand-in for the sprite decoder on Windows that starts as the decoder
// does (prepare_decoder_process) and then goes astray for real, as the
// environment variable STAND_IN_DECODER_DOES says (the decoder's environment
// is the program's):
//   crash                  an access violation
//   hang                   sleeps for ever
//   hang-with-output-closed  closes its output first
//   say                    "Not an image: 42" and status 1
//   status-3               nothing, and status 3
//   nothing                nothing, and status 0
//   part                   four bytes of no image, and status 0
//   endless                zeros without end
//   describe-handles       what it was handed, as its reason, and status 1
// Never part of the program.
#include "scene/decoder_start.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void write_out(const std::string& text)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

const char* kind_of(HANDLE handle)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return "none";
    }
    switch (GetFileType(handle)) {
    case FILE_TYPE_DISK: return "file";
    case FILE_TYPE_PIPE: return "pipe";
    case FILE_TYPE_CHAR: return "console";
    default: return "unknown";
    }
}

// Its standard handles, and whether a handle the test made inheritable (its
// value in STAND_IN_DECODER_OTHER_HANDLE) reached it.
std::string describe_handles()
{
    LARGE_INTEGER size{};
    GetFileSizeEx(GetStdHandle(STD_INPUT_HANDLE), &size);
    std::string description = std::string("input ") + kind_of(GetStdHandle(STD_INPUT_HANDLE)) + " of " +
                              std::to_string(size.QuadPart) + " bytes, output " +
                              kind_of(GetStdHandle(STD_OUTPUT_HANDLE)) + ", error " +
                              kind_of(GetStdHandle(STD_ERROR_HANDLE));
    if (const char* other = std::getenv("STAND_IN_DECODER_OTHER_HANDLE")) {
        DWORD flags = 0;
        const auto handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::strtoull(other, nullptr, 10)));
        description += GetHandleInformation(handle, &flags) ? ", the test's handle too" : ", nothing else";
    }
    return description;
}

}  // namespace

int main()
{
    const char* does = std::getenv("STAND_IN_DECODER_DOES");
    const std::string what = does != nullptr ? does : "";
    prepare_decoder_process();
    if (what == "crash") {
        *static_cast<volatile int*>(nullptr) = 1;
    } else if (what == "hang") {
        Sleep(INFINITE);
    } else if (what == "hang-with-output-closed") {
        CloseHandle(GetStdHandle(STD_OUTPUT_HANDLE));
        Sleep(INFINITE);
    } else if (what == "say") {
        write_out("Not an image: 42\n");
        return 1;
    } else if (what == "status-3") {
        return 3;
    } else if (what == "part") {
        write_out("abcd");
    } else if (what == "endless") {
        const std::string zeros(1 << 16, '\0');
        for (;;) {
            write_out(zeros);
        }
    } else if (what == "describe-handles") {
        write_out(describe_handles() + "\n");
        return 1;
    }
    return 0;
}
