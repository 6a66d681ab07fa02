// The WM_CLASS of a window, which a desktop matches against a menu entry's
// StartupWMClass to tie the window to its entry.
#pragma once

#include <optional>
#include <string>

namespace packaging {

struct WindowClass {
    std::string instance;  // res_name
    std::string name;      // res_class
};

// nullopt when the display cannot be opened or the window has no WM_CLASS.
std::optional<WindowClass> window_class(const std::string& display_name, unsigned long window);

}  // namespace packaging
