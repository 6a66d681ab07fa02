// The sprite decoder on Windows: started suspended with a restricted token
// of low integrity, inheriting the open image file as its standard input
// and the writing end of a pipe as its standard output and nothing else;
// put into a job that bounds its memory, its processor time and its
// processes, kills it when the program lets go of the job, and lets no
// crash of it open a dialog; then let run. Its output is read against the
// deadline, and it is stopped there.
#include "scene/decoder_process.h"

#include <windows.h>

#include <string>

using std::chrono::milliseconds;
using std::chrono::steady_clock;

struct ImageFile {
    HANDLE handle;
};

struct DecoderRun {
    HANDLE process;
    HANDLE job;
    HANDLE output;  // the reading end, opened for overlapped reads
};

namespace {

// Windows's own words for an error, without the line break it ends them with.
std::string system_message(DWORD error)
{
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 && text != nullptr ? std::string(text, length) : "error " + std::to_string(error);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
        message.pop_back();
    }
    return message;
}

std::wstring wide(const std::string& text)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring result(length > 0 ? static_cast<std::size_t>(length) : 1, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, result.data(), length);
    result.resize(result.size() - 1);  // the terminating zero
    return result;
}

std::string narrow(const std::wstring& text)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string result(length > 0 ? static_cast<std::size_t>(length) : 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, result.data(), length, nullptr, nullptr);
    result.resize(result.size() - 1);
    return result;
}

// A pipe whose reading end can wait with a time limit: an anonymous pipe
// reads only blocking, so this is a named pipe of this process's own,
// taken by nobody else (the first and only instance, opened by this process
// itself before the decoder starts), refusing clients from other machines.
bool make_output_pipe(HANDLE& reading, HANDLE& writing, std::string& failure)
{
    static unsigned pipes_made = 0;
    const std::wstring name = L"\\\\.\\pipe\\lorenz-flight-sprite-decoder-" + std::to_wstring(GetCurrentProcessId()) +
                              L"-" + std::to_wstring(pipes_made++);
    reading = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                               PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                               1 << 20, 1 << 20, 0, nullptr);
    if (reading == INVALID_HANDLE_VALUE) {
        failure = "Couldn't start the image decoder: no pipe: " + system_message(GetLastError());
        return false;
    }
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    writing = CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING, 0, nullptr);
    if (writing == INVALID_HANDLE_VALUE) {
        failure = "Couldn't start the image decoder: no pipe: " + system_message(GetLastError());
        CloseHandle(reading);
        return false;
    }
    return true;
}

// This process's token with every privilege but the one to pass traverse
// checks taken away, the administrators' group only ever denying, and
// integrity level low: what such a token may write to, almost nothing is.
// A restricted version of the caller's own token needs no privilege to
// start a process with.
HANDLE restricted_low_integrity_token(std::string& failure)
{
    HANDLE own = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(),
                          TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY | TOKEN_QUERY | TOKEN_ADJUST_DEFAULT, &own)) {
        failure = "Couldn't confine the image decoder: " + system_message(GetLastError());
        return nullptr;
    }
    SID_IDENTIFIER_AUTHORITY nt_authority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    AllocateAndInitializeSid(&nt_authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0,
                             0, &administrators);
    SID_AND_ATTRIBUTES deny_only[] = {{administrators, 0}};
    HANDLE restricted = nullptr;
    const BOOL made = CreateRestrictedToken(own, DISABLE_MAX_PRIVILEGE, administrators != nullptr ? 1 : 0,
                                            deny_only, 0, nullptr, 0, nullptr, &restricted);
    const DWORD error = GetLastError();
    if (administrators != nullptr) {
        FreeSid(administrators);
    }
    CloseHandle(own);
    if (!made) {
        failure = "Couldn't confine the image decoder: " + system_message(error);
        return nullptr;
    }
    SID_IDENTIFIER_AUTHORITY mandatory_label = SECURITY_MANDATORY_LABEL_AUTHORITY;
    PSID low = nullptr;
    AllocateAndInitializeSid(&mandatory_label, 1, SECURITY_MANDATORY_LOW_RID, 0, 0, 0, 0, 0, 0, 0, &low);
    TOKEN_MANDATORY_LABEL label{};
    label.Label.Attributes = SE_GROUP_INTEGRITY;
    label.Label.Sid = low;
    const BOOL lowered = low != nullptr && SetTokenInformation(restricted, TokenIntegrityLevel, &label,
                                                               sizeof label + GetLengthSid(low));
    const DWORD lowering_error = GetLastError();
    if (low != nullptr) {
        FreeSid(low);
    }
    if (!lowered) {
        failure = "Couldn't confine the image decoder: " + system_message(lowering_error);
        CloseHandle(restricted);
        return nullptr;
    }
    return restricted;
}

// A job for one decoder: one process, its memory and processor time
// bounded, killed when the job's last handle closes, and ended at once by
// an exception nothing handles, with no dialog.
HANDLE decoder_job(std::string& failure)
{
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) {
        failure = "Couldn't confine the image decoder: " + system_message(GetLastError());
        return nullptr;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_ACTIVE_PROCESS |
                                              JOB_OBJECT_LIMIT_PROCESS_MEMORY | JOB_OBJECT_LIMIT_PROCESS_TIME |
                                              JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    limits.BasicLimitInformation.ActiveProcessLimit = 1;
    limits.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart =
        static_cast<LONGLONG>(DECODER_CPU_SECONDS) * 10'000'000;  // in units of 100 ns
    limits.ProcessMemoryLimit = static_cast<SIZE_T>(DECODER_ADDRESS_SPACE);
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        failure = "Couldn't confine the image decoder: " + system_message(GetLastError());
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

// Starts the decoder suspended, with the two handles and nothing else.
bool create_decoder_process(const std::wstring& decoder, std::wstring command, HANDLE token, HANDLE input,
                            HANDLE output, PROCESS_INFORMATION& process, std::string& failure)
{
    HANDLE inherited[] = {input, output};
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::string storage(size, '\0');
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size) ||
        !UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                   nullptr, nullptr)) {
        failure = "Couldn't start the image decoder: " + system_message(GetLastError());
        return false;
    }
    STARTUPINFOEXW start{};
    start.StartupInfo.cb = sizeof start;
    start.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    start.StartupInfo.hStdInput = input;
    start.StartupInfo.hStdOutput = output;
    start.StartupInfo.hStdError = nullptr;
    const BOOL created = CreateProcessAsUserW(token, decoder.c_str(), command.data(), nullptr, nullptr, TRUE,
                                              CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT,
                                              nullptr, nullptr, &start.StartupInfo, &process);
    const DWORD error = GetLastError();
    DeleteProcThreadAttributeList(attributes);
    if (!created) {
        failure = "Couldn't start the image decoder " + narrow(decoder) + ": " + system_message(error);
        return false;
    }
    return true;
}

// Whether an exit code is an exception's (an NTSTATUS of error severity),
// as a process that crashed ends with.
bool is_exception_code(DWORD code)
{
    return (code & 0xC0000000) == 0xC0000000;
}

}  // namespace

void ImageFileClose::operator()(ImageFile* file) const
{
    CloseHandle(file->handle);
    delete file;
}

ImageFileHandle open_image_file(const char* file_name, std::string& failure)
{
    const HANDLE handle = CreateFileA(file_name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        failure = std::string("Couldn't open ") + file_name;
        return nullptr;
    }
    return ImageFileHandle(new ImageFile{handle});
}

std::optional<std::vector<unsigned char>> regular_file_bytes(const ImageFile& file, std::size_t size)
{
    LARGE_INTEGER file_size{};
    if (GetFileType(file.handle) != FILE_TYPE_DISK || !GetFileSizeEx(file.handle, &file_size) ||
        static_cast<unsigned long long>(file_size.QuadPart) != size) {
        return std::nullopt;
    }
    std::vector<unsigned char> bytes(size);
    std::size_t got = 0;
    while (got < bytes.size()) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(got);
        at.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(got) >> 32);
        DWORD read = 0;
        if (!ReadFile(file.handle, bytes.data() + got, static_cast<DWORD>(bytes.size() - got), &read, &at) ||
            read == 0) {
            return std::nullopt;
        }
        got += read;
    }
    return bytes;
}

DecoderRunHandle start_decoder(const std::string& decoder, const ImageFile& image, const std::string& file_name,
                               std::string& failure)
{
    const std::wstring decoder_path = wide(decoder);
    if (GetFileAttributesW(decoder_path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        failure = "Couldn't start the image decoder " + decoder + ": " + system_message(GetLastError());
        return nullptr;
    }
    // The decoder reads the file from its start, wherever a look at its
    // bytes left it.
    LARGE_INTEGER start_of_file{};
    SetFilePointerEx(image.handle, start_of_file, nullptr, FILE_BEGIN);

    HANDLE token = restricted_low_integrity_token(failure);
    if (token == nullptr) {
        return nullptr;
    }
    HANDLE job = decoder_job(failure);
    HANDLE reading = nullptr;
    HANDLE writing = nullptr;
    if (job == nullptr || !make_output_pipe(reading, writing, failure)) {
        CloseHandle(token);
        if (job != nullptr) {
            CloseHandle(job);
        }
        return nullptr;
    }
    // The file may be inherited while the decoder starts; the handle list
    // keeps it from any other process.
    SetHandleInformation(image.handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    const std::wstring command = L"\"" + decoder_path + L"\" \"" + wide(file_name) + L"\"";
    PROCESS_INFORMATION process{};
    const bool created = create_decoder_process(decoder_path, command, token, image.handle, writing, process, failure);
    SetHandleInformation(image.handle, HANDLE_FLAG_INHERIT, 0);
    CloseHandle(writing);  // the decoder's end only: its end is the output's end
    CloseHandle(token);
    if (!created) {
        CloseHandle(reading);
        CloseHandle(job);
        return nullptr;
    }
    if (!AssignProcessToJobObject(job, process.hProcess)) {
        failure = "Couldn't confine the image decoder: " + system_message(GetLastError());
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        CloseHandle(reading);
        CloseHandle(job);
        return nullptr;
    }
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    return DecoderRunHandle(new DecoderRun{process.hProcess, job, reading});
}

namespace {

enum class Reading { ended, too_long, deadline };

milliseconds left_until(steady_clock::time_point deadline)
{
    return std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
}

// Reads the decoder's output until it ends, grows past what a decoder may
// write, or the deadline passes.
Reading read_output(HANDLE output, steady_clock::time_point deadline, std::vector<unsigned char>& bytes)
{
    HANDLE arrived = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (arrived == nullptr) {
        return Reading::ended;
    }
    Reading reading = Reading::ended;
    std::vector<unsigned char> chunk(1 << 20);
    for (;;) {
        const milliseconds left = left_until(deadline);
        if (left.count() < 0) {
            reading = Reading::deadline;
            break;
        }
        OVERLAPPED request{};
        request.hEvent = arrived;
        DWORD got = 0;
        if (!ReadFile(output, chunk.data(), static_cast<DWORD>(chunk.size()), nullptr, &request) &&
            GetLastError() != ERROR_IO_PENDING) {
            break;  // the decoder's end of the pipe is closed: it has ended
        }
        if (WaitForSingleObject(arrived, static_cast<DWORD>(left.count()) + 1) != WAIT_OBJECT_0) {
            CancelIo(output);
        }
        if (!GetOverlappedResult(output, &request, &got, TRUE)) {
            if (GetLastError() == ERROR_OPERATION_ABORTED) {
                continue;  // the deadline is checked again
            }
            break;
        }
        if (!append_decoder_output(bytes, chunk.data(), got)) {
            reading = Reading::too_long;
            break;
        }
    }
    CloseHandle(arrived);
    return reading;
}

void stop(DecoderRun& run)
{
    TerminateProcess(run.process, 1);
    WaitForSingleObject(run.process, INFINITE);
}

void release(DecoderRun& run)
{
    CloseHandle(run.output);
    CloseHandle(run.process);
    CloseHandle(run.job);
    run.output = run.process = run.job = nullptr;
}

}  // namespace

DecoderEnd collect_decoder_end(DecoderRun& run, steady_clock::time_point deadline)
{
    DecoderEnd end;
    const Reading reading = read_output(run.output, deadline, end.output);
    end.wrote_too_much = reading == Reading::too_long;
    if (reading != Reading::ended) {
        stop(run);
    }
    // It has closed its output, so it is ending: a moment at most.
    const milliseconds left = left_until(deadline);
    if (reading == Reading::deadline ||
        WaitForSingleObject(run.process, left.count() > 0 ? static_cast<DWORD>(left.count()) : 0) != WAIT_OBJECT_0) {
        stop(run);
        end.how = DecoderEnd::How::stopped_at_deadline;
    } else {
        DWORD code = 0;
        GetExitCodeProcess(run.process, &code);
        if (is_exception_code(code)) {
            end.how = DecoderEnd::How::crashed;
        }
        end.status = static_cast<int>(code);
    }
    release(run);
    return end;
}

void DecoderRunEnd::operator()(DecoderRun* run) const
{
    if (run->process != nullptr) {
        stop(*run);
        release(*run);
    }
    delete run;
}

std::string image_decoder_path()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::string program = narrow(path);
    return program.substr(0, program.find_last_of("\\/") + 1) + SPRITE_DECODER_FILE_NAME;
}
