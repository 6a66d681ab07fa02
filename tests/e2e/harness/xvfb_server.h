// A private X server for one test case: Xvfb picks a free display number
// itself, so cases can run side by side without meeting.
#pragma once

#include "tests/e2e/harness/process.h"

#include <memory>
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
    std::unique_ptr<ChildProcess> server_;
    std::string display_name_;
};

}  // namespace e2e
