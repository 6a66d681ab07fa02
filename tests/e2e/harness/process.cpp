/*
 * Starts a child process with its standard output and error captured, and tracks how it ends. The
 * constructor prepares the environment, the resolved program path and the argument vector before
 * fork, then puts the child in a process group of its own with a parent-death signal and points
 * its streams at non-blocking pipes. running() and kill_now() reap the child and record status_;
 * pause, resume, terminate and kill_now check status_ first, so no signal goes to a reaped pid
 * that may have been reused. The pipes are drained on each running() call and again right after
 * reaping, so output written just before the end is kept.
 */
#include "tests/e2e/harness/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace e2e {

std::string ExitStatus::text() const
{
    if (exited) {
        return "exit status " + std::to_string(code);
    }
    return std::string("killed by signal ") + std::to_string(signal) + " (" + strsignal(signal) + ")";
}

namespace {

// The status word waitpid reports, in the terms the cases check.
ExitStatus decode_wait_status(int raw)
{
    ExitStatus status;
    status.exited = WIFEXITED(raw);
    status.code = status.exited ? WEXITSTATUS(raw) : 0;
    // Both stay 0 when they do not apply: a normal exit leaves `signal` 0, a death by signal
    // leaves `code` 0.
    status.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
    return status;
}

// Copies the inherited environment, drops every variable named in unset_environment or
// set_environment, then appends the set pairs, so an overridden name appears once. Example:
// inherited DISPLAY=:0 with set {DISPLAY, :99} yields the single entry DISPLAY=:99, at the end.
std::vector<std::string> build_environment(const LaunchOptions& options)
{
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const std::string name = text.substr(0, text.find('='));
        bool dropped = false;
        for (const auto& unset : options.unset_environment) {
            dropped = dropped || name == unset;
        }
        for (const auto& set : options.set_environment) {
            dropped = dropped || name == set.first;
        }
        if (!dropped) {
            result.push_back(text);
        }
    }
    for (const auto& set : options.set_environment) {
        result.push_back(set.first + "=" + set.second);
    }
    return result;
}

// The program's path: as given when it names a folder, else the first
// executable of that name in PATH.
std::string resolve_program(const std::string& program)
{
    if (program.find('/') != std::string::npos) {
        return program;
    }
    const char* path = std::getenv("PATH");
    // Without PATH the search falls back to these two folders.
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    // `<=` makes the loop visit an empty last element; an empty element means the current folder.
    // Example: "/bin:" tries "/bin/prog", then "./prog".
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) {
            end = folders.size();
        }
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        const std::string candidate = folder + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return program;  // execve fails on it: the child ends with status 127
}

// Reads until the non-blocking pipe is empty, retrying on EINTR. On end of file it closes the
// descriptor and sets it to -1 through the reference, so later calls return at once and the
// destructor does not close it again.
void read_available(int& fd, std::string& into)
{
    if (fd < 0) {
        return;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count > 0) {
            into.append(buffer, static_cast<size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count == 0) {  // the writing end is closed: nothing more will come
            close(fd);
            fd = -1;
        }
        return;  // EAGAIN or an error
    }
}

}  // namespace

ChildProcess::ChildProcess(const LaunchOptions& options)
{
    int out_pipe[2];
    int err_pipe[2];
    // O_CLOEXEC keeps the pipe ends out of the executed program; the copies dup2 makes on 1 and 2
    // do not carry the flag, so only those survive execve.
    if (pipe2(out_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        throw std::runtime_error("pipe failed");
    }

    // Everything the child needs is prepared before fork: after it only
    // async-signal-safe calls are made.
    std::vector<std::string> environment = build_environment(options);
    // These pointers point into `environment` and `argument_texts`, which must stay alive until
    // execve in the child.
    std::vector<char*> env_pointers;
    for (auto& entry : environment) {
        env_pointers.push_back(entry.data());
    }
    env_pointers.push_back(nullptr);
    const std::string program = resolve_program(options.program);
    std::vector<std::string> argument_texts;
    // argv[0] is the name as given, not the path PATH resolved it to.
    argument_texts.push_back(options.program);
    argument_texts.insert(argument_texts.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> arg_pointers;
    for (auto& argument : argument_texts) {
        arg_pointers.push_back(argument.data());
    }
    arg_pointers.push_back(nullptr);
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        // A group of its own lets kill(-pid) reach everything the child starts.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl ran, the death signal would never come; the child has
        // then been reparented, so it quits at once.
        if (getppid() != parent) {
            _exit(127);
        }
        // If /dev/null cannot be opened, the child keeps the inherited standard input and its
        // error output goes to the pipe even when discarding was asked for.
        const int null_fd = open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            dup2(null_fd, 0);
        }
        dup2(out_pipe[1], 1);
        dup2(options.discard_error_output && null_fd >= 0 ? null_fd : err_pipe[1], 2);
        if (!options.working_directory.empty() && chdir(options.working_directory.c_str()) != 0) {
            // 126 tells a failed chdir apart from a failed execve (127).
            _exit(126);
        }
        execve(program.c_str(), arg_pointers.data(), env_pointers.data());
        _exit(127);
    }
    setpgid(pid, pid);  // also here, so that a kill right after fork reaches the group
    pid_ = pid;
    // Closing the write ends here lets read see end of file once the child and whatever inherited
    // them have closed theirs.
    close(out_pipe[1]);
    close(err_pipe[1]);
    out_fd_ = out_pipe[0];
    err_fd_ = err_pipe[0];
    fcntl(out_fd_, F_SETFL, fcntl(out_fd_, F_GETFL) | O_NONBLOCK);
    fcntl(err_fd_, F_SETFL, fcntl(err_fd_, F_GETFL) | O_NONBLOCK);
}

ChildProcess::~ChildProcess()
{
    // Kills and reaps a child still running, so none outlives the object.
    if (!status_) {
        kill_now();
    }
    if (out_fd_ >= 0) {
        close(out_fd_);
    }
    if (err_fd_ >= 0) {
        close(err_fd_);
    }
}

void ChildProcess::drain_pipes()
{
    read_available(out_fd_, output_);
    read_available(err_fd_, error_output_);
}

void ChildProcess::pump()
{
    drain_pipes();
}

bool ChildProcess::running()
{
    drain_pipes();
    if (status_) {
        return false;
    }
    int raw = 0;
    const pid_t result = waitpid(pid_, &raw, WNOHANG);
    // Any result other than the child's pid, 0 while it runs included, counts as still running.
    if (result != pid_) {
        return true;
    }
    status_ = decode_wait_status(raw);
    // Whatever was written before the end is in the pipe now.
    drain_pipes();
    return false;
}

std::optional<ExitStatus> ChildProcess::wait_exit(Millis timeout)
{
    // Polls every 5 ms; status_ stays empty on timeout.
    poll_until([this] { return !running(); }, timeout, Millis(5));
    return status_;
}

void ChildProcess::kill_now()
{
    if (status_ || pid_ <= 0) {
        return;
    }
    // The pid itself is signalled too, reaching the child even if it has moved to another group.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    int raw = 0;
    while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
    status_ = decode_wait_status(raw);
    drain_pipes();
}

bool ChildProcess::group_alive() const
{
    // Signal 0 only checks that some process of the group exists; this works after the child is
    // reaped, as long as something it started remains.
    return pid_ > 0 && kill(-pid_, 0) == 0;
}

void ChildProcess::pause()
{
    if (!status_ && pid_ > 0) {
        kill(-pid_, SIGSTOP);
    }
}

void ChildProcess::resume()
{
    if (!status_ && pid_ > 0) {
        kill(-pid_, SIGCONT);
    }
}

void ChildProcess::terminate(Millis grace)
{
    if (status_ || pid_ <= 0) {
        return;
    }
    // SIGTERM goes to the child alone; only the fallback kill_now signals the whole group.
    kill(pid_, SIGTERM);
    if (!wait_exit(grace)) {
        kill_now();
    }
}

}  // namespace e2e
