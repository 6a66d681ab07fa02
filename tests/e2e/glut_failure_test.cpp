// GLUT's own fatal errors end the program as a video mode that can't be set.
// GLUT opens an X connection of its own at start-up, after the program's
// display check has passed. A gate between the program and its X server
// passes connections through, and refuses one chosen connection: the last
// that a normal start-up opens, which is GLUT's.
#include "tests/e2e/harness/program_fixture.h"
#include "tests/support/sanitizer_options.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace e2e {
namespace {

// Connects to the X socket of display number `number`, abstract name first
// as Xlib does. -1 on failure.
int connect_x_socket(int number)
{
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    for (bool abstract : {true, false}) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + (abstract ? 1 : 0), path.c_str(), path.size());
        const socklen_t length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) {
            return fd;
        }
        close(fd);
    }
    return -1;
}

// A display of its own (listening on the abstract X socket name of a free
// display number) that forwards every client connection to the real server,
// except the one numbered `refused` (from 1; 0 refuses none), which it closes
// at once, as a server that turns a client away.
class XConnectionGate {
public:
    XConnectionGate(const std::string& server_display, int refused) : refused_(refused)
    {
        server_ = std::stoi(server_display.substr(1));
        for (int number = 600; number < 700 && listener_ < 0; ++number) {
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path + 1, path.c_str(), path.size());
            const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
            if (access(path.c_str(), F_OK) != 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                listen(fd, 16) == 0) {
                listener_ = fd;
                display_name_ = ":" + std::to_string(number);
            } else {
                close(fd);
            }
        }
        if (listener_ < 0 || pipe2(wake_, O_CLOEXEC) != 0) {
            throw std::runtime_error("no free display number for the gate");
        }
        thread_ = std::thread([this] { run(); });
    }
    ~XConnectionGate()
    {
        const char stop = 's';
        if (write(wake_[1], &stop, 1) != 1) {
            // The thread also ends when the listener goes.
        }
        thread_.join();
        close(listener_);
        close(wake_[0]);
        close(wake_[1]);
    }
    XConnectionGate(const XConnectionGate&) = delete;
    XConnectionGate& operator=(const XConnectionGate&) = delete;

    const std::string& display_name() const { return display_name_; }
    int connections() const { return connections_; }

private:
    struct Pair {
        int client;
        int server;
    };

    void run()
    {
        std::vector<Pair> pairs;
        for (;;) {
            std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
            for (const Pair& pair : pairs) {
                fds.push_back({pair.client, POLLIN, 0});
                fds.push_back({pair.server, POLLIN, 0});
            }
            if (poll(fds.data(), fds.size(), -1) < 0) {
                continue;
            }
            if (fds[0].revents != 0) {
                break;
            }
            // Pairs accepted below have no entry in fds until the next poll.
            const std::size_t polled = pairs.size();
            if (fds[1].revents & POLLIN) {
                const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) {
                    const int number = ++connections_;
                    const int server = number == refused_ ? -1 : connect_x_socket(server_);
                    if (server < 0) {
                        close(client);
                    } else {
                        pairs.push_back({client, server});
                    }
                }
            }
            std::vector<Pair> open(pairs.begin() + static_cast<std::ptrdiff_t>(polled), pairs.end());
            for (std::size_t i = 0; i < polled; ++i) {
                const bool from_client = forward(fds[2 + 2 * i], pairs[i].server);
                const bool from_server = forward(fds[3 + 2 * i], pairs[i].client);
                if (from_client && from_server) {
                    open.push_back(pairs[i]);
                } else {
                    close(pairs[i].client);
                    close(pairs[i].server);
                }
            }
            pairs = open;
        }
        for (const Pair& pair : pairs) {
            close(pair.client);
            close(pair.server);
        }
    }

    // Moves what is ready on `from` to `to`; false when the connection ended.
    static bool forward(const pollfd& from, int to)
    {
        if (from.revents == 0) {
            return true;
        }
        char buffer[65536];
        const ssize_t count = read(from.fd, buffer, sizeof buffer);
        if (count <= 0) {
            return false;
        }
        for (ssize_t done = 0; done < count;) {
            const ssize_t written = write(to, buffer + done, static_cast<std::size_t>(count - done));
            if (written <= 0) {
                return false;
            }
            done += written;
        }
        return true;
    }

    int server_ = -1;
    int refused_ = 0;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::string display_name_;
    std::atomic<int> connections_{0};
    std::thread thread_;
};

class GlutFailure : public ProgramTest {
protected:
    Launch through(const XConnectionGate& gate)
    {
        Launch options;
        options.with_display = false;
        options.environment = {{"DISPLAY", gate.display_name()}};
        return options;
    }
};

TEST_F(GlutFailure, EndsAsAVideoModeThatCannotBeSet)
{
    // A normal start through the gate: how many connections it takes.
    int start_up_connections = 0;
    {
        XConnectionGate gate(display_name(), 0);
        launch(through(gate));
        ASSERT_TRUE(wait_for_statistics_caption()) << "no start through the gate; " << program().error_output();
        start_up_connections = gate.connections();
        const std::optional<ExitStatus> status = press_escape_until_exit();
        ASSERT_TRUE(status);
        ASSERT_TRUE(status->exited_with(0)) << status->text();
    }
    ASSERT_GE(start_up_connections, 2) << "the display check and GLUT each open one";

    XConnectionGate gate(display_name(), start_up_connections);
    Launch refused = through(gate);
    refused.environment.emplace_back("ASAN_OPTIONS", NO_LEAK_CHECK_ON_FATAL_EXIT);
    launch(refused);
    const std::optional<ExitStatus> status = program().wait_exit(START_TIMEOUT);
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(status->exited_with(2)) << status->text();
    EXPECT_EQ(output(), "Can't set video mode! Exiting.\n");
    // The refused connection was GLUT's: its complaint is passed on.
    EXPECT_NE(program().error_output().find("GLUT: failed to open display"), std::string::npos)
        << program().error_output();
}

}  // namespace
}  // namespace e2e
