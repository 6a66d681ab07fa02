#include "scene/decoder_sandbox.h"

#include <seccomp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

// AddressSanitizer reserves terabytes of address space for its shadow
// memory when the process starts: under it an address-space limit would
// leave no room for any allocation.
#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

// Lowers the limit to `most`, or leaves it where it is already lower.
bool limit(int resource, rlim_t most)
{
    rlimit current{};
    if (getrlimit(resource, &current) != 0) {
        return false;
    }
    const rlim_t hard = std::min(current.rlim_max, most);
    const rlimit lowered = {std::min(current.rlim_cur, hard), hard};
    return setrlimit(resource, &lowered) == 0;
}

std::string cannot(const char* what, int error)
{
    return std::string("The image decoder cannot sandbox itself here (") + what + ": " + std::strerror(error) +
           "), so it decodes nothing";
}

// Every system call the filter lets through without looking at its
// arguments: memory, the end, a return from a signal handler, and the
// machine's memory size, which glibc's qsort asks for (libtiff sorts).
const int FREE_CALLS[] = {
    SCMP_SYS(brk),        SCMP_SYS(mmap),       SCMP_SYS(munmap),       SCMP_SYS(mremap),  SCMP_SYS(madvise),
    SCMP_SYS(mprotect),   SCMP_SYS(exit),       SCMP_SYS(exit_group),   SCMP_SYS(rt_sigreturn),
    SCMP_SYS(sysinfo),
#ifdef UNDER_ADDRESS_SANITIZER
    // AddressSanitizer looks at the signal stack before every call that
    // does not return (the decoder's _exit among them).
    SCMP_SYS(sigaltstack),
#endif
};

// Builds and loads the filter; 0, or the error.
int load_filter(scmp_filter_ctx filter)
{
    // The kernel's own error, not the library's summary of it.
    int result = seccomp_attr_set(filter, SCMP_FLTATR_API_SYSRAWRC, 1);
    for (const int call : FREE_CALLS) {
        result = result != 0 ? result : seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0);
    }
    const struct {
        int call;
        int fd;
    } streams[] = {{SCMP_SYS(read), STDIN_FILENO}, {SCMP_SYS(write), STDOUT_FILENO}, {SCMP_SYS(write), STDERR_FILENO}};
    for (const auto& stream : streams) {
        const scmp_arg_cmp on_fd = {0, SCMP_CMP_EQ, static_cast<scmp_datum_t>(stream.fd), 0};
        result = result != 0 ? result : seccomp_rule_add_array(filter, SCMP_ACT_ALLOW, stream.call, 1, &on_fd);
    }
    return result != 0 ? result : seccomp_load(filter);
}

}  // namespace

std::string confine_decoder()
{
#ifndef UNDER_ADDRESS_SANITIZER
    if (!limit(RLIMIT_AS, DECODER_ADDRESS_SPACE)) {
        return cannot("address space limit", errno);
    }
#endif
    if (!limit(RLIMIT_CPU, DECODER_CPU_SECONDS)) {
        return cannot("processor time limit", errno);
    }
    const scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (filter == nullptr) {
        return cannot("seccomp", ENOMEM);
    }
    const int result = load_filter(filter);
    seccomp_release(filter);
    return result == 0 ? std::string() : cannot("seccomp", -result);
}
