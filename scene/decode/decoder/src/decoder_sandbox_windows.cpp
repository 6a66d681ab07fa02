// The sprite decoder's sandbox on Windows is made by the program that starts
// it (decoder_process_windows.cpp); here the decoder checks, before it reads
// a byte of the image, that it has every part of it.
#include "scene/decoder_sandbox.h"

#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

// What is missing of the job's limits; empty when none is.
std::vector<std::string> missing_job_limits()
{
    BOOL in_job = FALSE;
    if (!IsProcessInJob(GetCurrentProcess(), nullptr, &in_job) || !in_job) {
        return {"no job"};
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    if (!QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &limits, sizeof limits, nullptr)) {
        return {"no limits readable of its job"};
    }
    const DWORD flags = limits.BasicLimitInformation.LimitFlags;
    std::vector<std::string> missing;
    if (!(flags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) || limits.ProcessMemoryLimit > DECODER_ADDRESS_SPACE) {
        missing.emplace_back("no memory limit");
    }
    if (!(flags & JOB_OBJECT_LIMIT_ACTIVE_PROCESS) || limits.BasicLimitInformation.ActiveProcessLimit > 1) {
        missing.emplace_back("no process limit");
    }
    if (!(flags & JOB_OBJECT_LIMIT_PROCESS_TIME) ||
        limits.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart >
            static_cast<LONGLONG>(DECODER_CPU_SECONDS) * 10'000'000) {
        missing.emplace_back("no processor time limit");
    }
    return missing;
}

// The process's integrity level (a mandatory label's RID), or -1 when it
// cannot be read.
long integrity_level()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return -1;
    }
    DWORD size = 0;
    GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &size);
    std::vector<unsigned char> label(size > 0 ? size : 1);
    long level = -1;
    if (GetTokenInformation(token, TokenIntegrityLevel, label.data(), size, &size)) {
        const PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(label.data())->Label.Sid;
        const UCHAR authorities = *GetSidSubAuthorityCount(sid);
        if (authorities > 0) {
            level = static_cast<long>(*GetSidSubAuthority(sid, authorities - 1));
        }
    }
    CloseHandle(token);
    return level;
}

}  // namespace

std::string confine_decoder()
{
    std::vector<std::string> missing = missing_job_limits();
    const long level = integrity_level();
    if (level < 0) {
        missing.emplace_back("no integrity level readable");
    } else if (level > SECURITY_MANDATORY_LOW_RID) {
        char text[64];
        std::snprintf(text, sizeof text, "integrity level 0x%lX, not low", level);
        missing.emplace_back(text);
    }
    if (missing.empty()) {
        return {};
    }
    std::string what;
    for (const std::string& part : missing) {
        what += (what.empty() ? "" : ", ") + part;
    }
    return "The image decoder cannot sandbox itself here (" + what + "), so it decodes nothing";
}
