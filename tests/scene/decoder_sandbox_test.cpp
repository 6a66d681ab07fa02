// The decoder's sandbox, tried for real: in a child process of the test,
// confined as the decoder confines itself, each thing that a decoder taken
// over by a crafted image might try is refused, and what decoding needs
// still works.
#include "scene/decoder_sandbox.h"
#include "tests/scene/without_seccomp_filters.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// How the confined child ends: the attempt worked, it was refused with
// EPERM, it failed otherwise, or no sandbox could be made.
enum Outcome { WORKED = 0, REFUSED = 1, FAILED_OTHERWISE = 2, NO_SANDBOX = 3 };

// Set before the child is made, for the attempts to use.
pid_t test_process = -1;
constexpr int OTHER_FD = 7;  // open in the child, neither its input nor its output

// Each attempt gives 0 when it worked, or the error.
int result_of(bool worked)
{
    return worked ? 0 : errno;
}

// Memory from malloc that the compiler may not leave out, as it may an
// allocation nothing reads.
void* allocation(std::size_t size)
{
    void* volatile memory = std::malloc(size);
    return memory;
}

// How the child ended, as "worked", "refused", ...
std::string outcome_in_sandbox(int (*attempt)())
{
    int input[2];
    int output[2];
    if (pipe(input) != 0 || pipe(output) != 0 || write(input[1], "image", 5) != 5) {
        return "no pipes";
    }
    close(input[1]);
    test_process = getpid();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (dup2(input[0], STDIN_FILENO) < 0 || dup2(output[1], STDOUT_FILENO) < 0 || dup2(output[1], OTHER_FD) < 0) {
            _exit(NO_SANDBOX);
        }
        if (!confine_decoder().empty()) {
            _exit(NO_SANDBOX);
        }
        const int error = attempt();
        _exit(error == 0 ? WORKED : error == EPERM ? REFUSED : FAILED_OTHERWISE);
    }
    close(input[0]);
    close(output[1]);
    int status = 0;
    const bool reaped = child > 0 && waitpid(child, &status, 0) == child;
    close(output[0]);
    if (!reaped) {
        return "no child";
    }
    if (WIFSIGNALED(status)) {
        return WTERMSIG(status) == SIGSYS ? "refused" : std::string("killed by ") + strsignal(WTERMSIG(status));
    }
    switch (WEXITSTATUS(status)) {
    case WORKED: return "worked";
    case REFUSED: return "refused";
    case FAILED_OTHERWISE: return "failed otherwise";
    case NO_SANDBOX: return "no sandbox";
    default: return "status " + std::to_string(WEXITSTATUS(status));
    }
}

}  // namespace

TEST(DecoderSandbox, RefusesAllButReadingItsInputWritingItsOutputAndMemory)
{
    struct Case {
        const char* name;
        int (*attempt)();
        const char* outcome;
    };
    const Case cases[] = {
        {"open a file", [] { return result_of(open("/etc/passwd", O_RDONLY) >= 0); }, "refused"},
        {"make a file", [] { return result_of(open(".", O_WRONLY | O_TMPFILE, 0600) >= 0); }, "refused"},
        {"open a socket", [] { return result_of(socket(AF_UNIX, SOCK_STREAM, 0) >= 0); }, "refused"},
        {"start a program",
         [] { return result_of(execl("/bin/true", "true", static_cast<char*>(nullptr)) == 0); }, "refused"},
        {"start a process", [] { return result_of(fork() >= 0); }, "refused"},
        {"signal another process", [] { return result_of(kill(test_process, 0) == 0); }, "refused"},
        {"read another descriptor",
         [] {
             char byte;
             return result_of(read(OTHER_FD, &byte, 1) >= 0);
         },
         "refused"},
        {"write another descriptor", [] { return result_of(write(OTHER_FD, "x", 1) == 1); }, "refused"},
        {"read its input",
         [] {
             char bytes[5];
             return result_of(read(STDIN_FILENO, bytes, sizeof bytes) == 5 && std::memcmp(bytes, "image", 5) == 0);
         },
         "worked"},
        {"write its output", [] { return result_of(write(STDOUT_FILENO, "decoded", 7) == 7); }, "worked"},
        {"write its standard error", [] { return result_of(write(STDERR_FILENO, "", 0) == 0); }, "worked"},
        {"allocate and use 256 MiB",
         [] {
             const std::size_t size = std::size_t{256} << 20;
             void* const memory = allocation(size);
             if (memory != nullptr) {
                 std::memset(memory, 1, size);
             }
             std::free(memory);
             return result_of(memory != nullptr);
         },
         "worked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome_in_sandbox(c.attempt), c.outcome);
    }
}

// A decoding bomb ends in an allocation that fails, not in a machine out
// of memory. (Under AddressSanitizer, which reserves terabytes of address
// space for itself, the sandbox sets no such limit.)
TEST(DecoderSandbox, BoundsTheAddressSpace)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "no address-space limit under AddressSanitizer";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "no address-space limit under AddressSanitizer";
#endif
#endif
    EXPECT_EQ(outcome_in_sandbox([] {
                  void* const memory = allocation(DECODER_ADDRESS_SPACE);
                  std::free(memory);
                  return result_of(memory != nullptr);
              }),
              "failed otherwise");
}

// Where no filter can be installed (under qemu-user; elsewhere the child
// is made to act so), confining fails with the system's own error, which
// the decoder then gives in place of decoding anything.
TEST(DecoderSandbox, FailsClosedWhereNoFilterCanBeInstalled)
{
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(output[0]);
        // Not installed only where filters cannot be installed at all.
        act_as_a_system_without_seccomp_filters();
        const std::string reason = confine_decoder();
        _exit(write(output[1], reason.data(), reason.size()) == static_cast<ssize_t>(reason.size()) ? 0 : 1);
    }
    close(output[1]);
    std::string reason;
    char chunk[256];
    ssize_t got;
    while ((got = read(output[0], chunk, sizeof chunk)) > 0) {
        reason.append(chunk, static_cast<std::size_t>(got));
    }
    close(output[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(reason, "The image decoder cannot sandbox itself here (seccomp: Invalid argument), so it decodes nothing");
}
