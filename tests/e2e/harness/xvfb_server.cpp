#include "tests/e2e/harness/xvfb_server.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace e2e {

namespace {

constexpr int DISPLAY_FD_IN_CHILD = 3;
constexpr int START_TIMEOUT_MS = 20000;

}  // namespace

XvfbServer::XvfbServer()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(127);
        }
        // dup2 leaves the new descriptor open across exec.
        dup2(fds[1], DISPLAY_FD_IN_CHILD);
        const int null_fd = open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            dup2(null_fd, 0);
            dup2(null_fd, 1);
            dup2(null_fd, 2);
        }
        // -noreset: a server that resets whenever its last client leaves
        // refuses connections for a moment, e.g. right after the readiness
        // probe below or between two runs of the program.
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    pid_ = pid;
    close(fds[1]);

    // The server writes its display number and a newline once it is ready.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(START_TIMEOUT_MS);
    bool complete = false;
    while (!complete && std::chrono::steady_clock::now() < deadline) {
        pollfd entry{fds[0], POLLIN, 0};
        const int ready = poll(&entry, 1, 100);
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (ready <= 0) {
            continue;
        }
        char buffer[32];
        const ssize_t count = read(fds[0], buffer, sizeof buffer);
        if (count <= 0) {
            break;  // the server ended without telling its number
        }
        for (ssize_t i = 0; i < count; ++i) {
            if (buffer[i] == '\n') {
                complete = true;
                break;
            }
            number.push_back(buffer[i]);
        }
    }
    close(fds[0]);
    if (!complete || number.empty()) {
        stop();
        throw std::runtime_error("Xvfb did not report a display number");
    }
    display_name_ = ":" + number;

    Display* probe = XOpenDisplay(display_name_.c_str());
    if (probe == nullptr) {
        stop();
        throw std::runtime_error("cannot connect to Xvfb on " + display_name_);
    }
    XCloseDisplay(probe);
}

XvfbServer::~XvfbServer()
{
    stop();
}

void XvfbServer::stop()
{
    if (pid_ <= 0) {
        return;
    }
    kill(pid_, SIGTERM);
    // Xvfb ends quickly on SIGTERM and removes its lock file; give it a
    // moment, then force it.
    int raw = 0;
    for (int i = 0; i < 200; ++i) {
        const pid_t result = waitpid(pid_, &raw, WNOHANG);
        if (result == pid_ || (result < 0 && errno != EINTR)) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &raw, 0);
    pid_ = -1;
}

}  // namespace e2e
