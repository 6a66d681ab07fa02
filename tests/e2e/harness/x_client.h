// The person at the X display: finds the program's window, reads its
// caption, presses keys through XTest, closes and resizes the window and
// looks at its pixels. On a bare Xvfb no window manager runs, so the client
// does that part; in a desktop session the window manager may frame the window.
#pragma once

#include "tests/e2e/harness/image.h"

#include <sys/types.h>

#include <optional>
#include <set>
#include <string>

// Xlib's own headers define macros (None, Bool, Status...) that break
// GoogleTest, so they stay inside x_client.cpp; these are Xlib's types.
struct _XDisplay;

namespace e2e {

using XWindow = unsigned long;  // Xlib's Window
using KeySym = unsigned long;   // Xlib's KeySym; the values are the XK_ names of <X11/keysym.h>

// WM_CLASS: the instance and class names a desktop matches windows by.
struct WindowClass {
    std::string name;
    std::string class_name;
};

struct WindowSize {
    int width = 0;
    int height = 0;
};

class XClient {
public:
    explicit XClient(const std::string& display_name);  // throws std::runtime_error
    ~XClient();  // releases any key still held
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    // The viewable top-level window whose _NET_WM_PID is pid, if any.
    std::optional<XWindow> find_window_of(pid_t pid);

    // _NET_WM_NAME (UTF-8), else WM_NAME; nullopt when the window is gone.
    std::optional<std::string> caption(XWindow window);
    std::optional<WindowSize> size(XWindow window);
    std::optional<WindowClass> window_class(XWindow window);

    // Gives the window the keyboard focus (unless it has it), until the
    // focus has stayed there for a moment, and puts the pointer inside it.
    void focus(XWindow window);
    void press_key(KeySym key);
    void release_key(KeySym key);
    void release_all_keys();

    // WM_DELETE_WINDOW, as a window manager sends it for the close button.
    void send_close(XWindow window);
    void resize(XWindow window, int width, int height);

    // The window's pixels; nullopt when they cannot be read.
    std::optional<Image> capture(XWindow window);

    // The last X protocol error seen (they are recorded, never fatal).
    int last_error() const;

private:
    unsigned char keycode_of(KeySym key);
    _XDisplay* display_ = nullptr;
    std::set<KeySym> held_;
};

}  // namespace e2e
