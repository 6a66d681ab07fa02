// A private X server for one test case: Xvfb picks a free display number
// itself, so cases can run side by side without meeting.
#pragma once

#include <sys/types.h>

#include <string>

namespace e2e {

class XvfbServer {
public:
    XvfbServer();  // starts the server and waits until it accepts clients; throws std::runtime_error
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& display_name() const { return display_name_; }  // ":<n>"

private:
    void stop();
    pid_t pid_ = -1;
    std::string display_name_;
};

}  // namespace e2e
