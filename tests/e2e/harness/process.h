// Child processes for end-to-end runs: the X server and the program itself.
#pragma once

#include "tests/support/poll_until.h"

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

using ::poll_until;

struct LaunchOptions {
    std::string program;  // a path, or a name looked up in PATH
    std::vector<std::string> arguments;  // without the program name
    std::string working_directory;
    // Removed from the inherited environment before `set_environment` applies.
    std::vector<std::string> unset_environment;
    std::vector<std::pair<std::string, std::string>> set_environment;
    // Standard error goes nowhere instead of into error_output(): for a
    // child that writes a log nobody reads, which could fill the pipe.
    bool discard_error_output = false;
};

// How a child ended.
struct ExitStatus {
    bool exited = false;  // ended through exit/return, `code` valid
    int code = 0;
    int signal = 0;  // the terminating signal when !exited

    bool exited_with(int expected) const { return exited && code == expected; }
    std::string text() const;
};

// A child with stdout and stderr captured through pipes. It runs in a process
// group of its own, dies with the test process, and is killed (group and all)
// when the object goes while it still runs.
class ChildProcess {
public:
    explicit ChildProcess(const LaunchOptions& options);  // throws std::runtime_error
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Reads what is available on the pipes without blocking.
    void pump();
    const std::string& output() const { return output_; }
    const std::string& error_output() const { return error_output_; }

    // Pumps, then reaps the child if it has ended.
    bool running();
    // Waits for the end, pumping the pipes meanwhile; nullopt on timeout
    // (the child is left running).
    std::optional<ExitStatus> wait_exit(Millis timeout);
    const std::optional<ExitStatus>& exit_status() const { return status_; }

    void kill_now();
    // Whether a process of the child's process group, the processes it
    // started included, is still there (after the child itself has ended
    // and been reaped, one it left behind).
    bool group_alive() const;
    // Stops the child's process group (SIGSTOP) and lets it go on (SIGCONT).
    void pause();
    void resume();
    // Asks the child to end (SIGTERM), and kills it if it has not ended
    // within `grace`.
    void terminate(Millis grace);

private:
    void drain_pipes();
    pid_t pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    std::string output_;
    std::string error_output_;
    std::optional<ExitStatus> status_;
};

}  // namespace e2e
