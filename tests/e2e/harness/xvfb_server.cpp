#include "tests/e2e/harness/xvfb_server.h"

#include <X11/Xlib.h>

#include <stdexcept>

namespace e2e {

namespace {

constexpr Millis START_TIMEOUT{20000};
// Xvfb ends quickly on SIGTERM and removes its lock file; it is killed if not.
constexpr Millis STOP_GRACE{2000};

}  // namespace

XvfbServer::XvfbServer()
{
    LaunchOptions options;
    options.program = "Xvfb";
    // The server writes its display number and a newline to the descriptor
    // named by -displayfd (here its standard output) once it is ready.
    // -noreset: a server that resets whenever its last client leaves refuses
    // connections for a moment, e.g. right after the readiness probe below or
    // between two runs of the program.
    options.arguments = {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"};
    options.discard_error_output = true;
    server_ = std::make_unique<ChildProcess>(options);

    const bool told = poll_until(
        [this] { return !server_->running() || server_->output().find('\n') != std::string::npos; },
        START_TIMEOUT, Millis(20));
    const std::string& output = server_->output();
    const std::string number = output.substr(0, output.find('\n'));
    if (!told || number.empty() || output.find('\n') == std::string::npos) {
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
    if (server_) {
        server_->terminate(STOP_GRACE);
        server_.reset();
    }
}

}  // namespace e2e
