// Prints what a Windows shortcut (.lnk) holds, as the shell reads it, one
// field a line, in UTF-8:
//
//   shortcut: C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Lorenz Flight.lnk
//   target: C:\Program Files\Lorenz Flight\lorenz_flight.exe
//   arguments:
//   folder: C:\Program Files\Lorenz Flight
//   icon: C:\Program Files\Lorenz Flight\lorenz_flight.exe,0
//   description: ...
//
//   read_shortcut NAME.lnk | PATH\NAME.lnk
//
// A bare name is looked up in the Start menu's programs folder for all
// users, where an installer for the whole machine puts its shortcuts.
// Fails with status 1 and a reason on standard error when there is no
// such shortcut or the shell cannot read it.
#include <windows.h>
#include <shlobj.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const std::wstring& text)
{
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

void print(const char* field, const std::wstring& value)
{
    std::printf("%s: %s\n", field, utf8(value).c_str());
}

int fail(const std::string& reason, HRESULT result)
{
    std::fprintf(stderr, "read_shortcut: %s (HRESULT 0x%08lx)\n", reason.c_str(), static_cast<unsigned long>(result));
    return 1;
}

template <typename Interface> struct Released {
    Interface* pointer = nullptr;
    ~Released()
    {
        if (pointer != nullptr) pointer->Release();
    }
};

}  // namespace

int main()
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr || count != 2) {
        std::fprintf(stderr, "usage: read_shortcut NAME.lnk | PATH\\NAME.lnk\n");
        return 2;
    }
    std::wstring path = arguments[1];
    LocalFree(arguments);
    if (path.find_first_of(L"\\/:") == std::wstring::npos) {
        wchar_t programs[MAX_PATH];
        const HRESULT found = SHGetFolderPathW(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, programs);
        if (FAILED(found)) return fail("no Start-menu programs folder for all users", found);
        path = std::wstring(programs) + L"\\" + path;
    }
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        return fail("no shortcut " + utf8(path), HRESULT_FROM_WIN32(GetLastError()));
    }

    HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(result)) return fail("COM does not start", result);
    int status = 0;
    {
        Released<IShellLinkW> link;
        Released<IPersistFile> file;
        result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(&link.pointer));
        if (SUCCEEDED(result)) result = link.pointer->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.pointer));
        if (SUCCEEDED(result)) result = file.pointer->Load(path.c_str(), STGM_READ);
        wchar_t target[MAX_PATH] = L"", folder[MAX_PATH] = L"", icon[MAX_PATH] = L"";
        wchar_t shortcut_arguments[INFOTIPSIZE] = L"", description[INFOTIPSIZE] = L"";
        int icon_index = 0;
        // The target as written, environment variables unexpanded.
        if (SUCCEEDED(result)) result = link.pointer->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
        if (SUCCEEDED(result)) result = link.pointer->GetArguments(shortcut_arguments, INFOTIPSIZE);
        if (SUCCEEDED(result)) result = link.pointer->GetWorkingDirectory(folder, MAX_PATH);
        if (SUCCEEDED(result)) result = link.pointer->GetIconLocation(icon, MAX_PATH, &icon_index);
        if (SUCCEEDED(result)) result = link.pointer->GetDescription(description, INFOTIPSIZE);
        if (FAILED(result)) {
            status = fail("the shell cannot read " + utf8(path), result);
        } else {
            print("shortcut", path);
            print("target", target);
            print("arguments", shortcut_arguments);
            print("folder", folder);
            print("icon", std::wstring(icon) + L"," + std::to_wstring(icon_index));
            print("description", description);
        }
    }
    CoUninitialize();
    return status;
}
