/*
 * Opens its own connection to the named X display, copies one window's WM_CLASS hint into
 * std::strings and frees Xlib's copies before closing that connection.
 */
#include "tests/packaging/window_class.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace packaging {

std::optional<WindowClass> window_class(const std::string& display_name, unsigned long window)
{
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr) {
        return std::nullopt;
    }
    std::optional<WindowClass> result;
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint) != 0) {
        // Either field of the hint may be null, and a null field becomes an empty string.
        result = WindowClass{hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    XCloseDisplay(display);
    return result;
}

}  // namespace packaging
