/*
 * Drives an X display as a user would, through one Xlib connection per XClient. It finds a
 * process's window by _NET_WM_PID, reads the window's class, caption and size, moves focus and
 * pointer, fakes keys with XTest, asks the window to close, resizes it and reads its pixels. A
 * process-wide error handler records protocol errors instead of ending the process, and caption
 * and capture clear that record before their requests so that a vanished window shows as nullopt.
 * Every key pressed is remembered in held_ until released, and the destructor releases any still
 * held before closing the connection. Calls that change the display end with XSync, so the server
 * has the request before they return.
 */
#include "tests/e2e/harness/x_client.h"

#include "tests/e2e/harness/process.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <functional>
#include <stdexcept>

namespace e2e {

namespace {

// Windows come and go under the test (a resize may replace one): an error
// about a vanished window is an answer, not a reason to end the test process.
int recorded_error = 0;
// Installed for the whole process by XSetErrorHandler, so the value is shared by every XClient;
// returning 0 lets Xlib carry on after the error.
int record_error(Display*, XErrorEvent* event)
{
    recorded_error = event->error_code;
    return 0;
}

// Asks for one 32-bit item of type CARDINAL; Xlib hands back 32-bit items as longs, hence the long
// read. Any failure, other type, other format or missing property gives nullopt, and the buffer is
// freed on every path.
std::optional<long> cardinal_property(Display* display, Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int result = XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                                          &count, &remaining, &data);
    std::optional<long> value;
    if (result == Success && type == XA_CARDINAL && format == 32 && count == 1 && data != nullptr) {
        value = *reinterpret_cast<long*>(data);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return value;
}

// Counts the mask's trailing zero bits, for example 8 for 0xff00; a zero mask gives 0.
int mask_shift(unsigned long mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Extracts the masked field and scales it from 0..top to 0..255. With the 5-bit red mask 0xF800,
// shift is 11 and top is 31, so a field of 31 gives 255 and 16 gives 16 * 255 / 31 = 131.
std::uint8_t channel(unsigned long pixel, unsigned long mask)
{
    if (mask == 0) {
        return 0;
    }
    const unsigned long value = (pixel & mask) >> mask_shift(mask);
    const unsigned long top = mask >> mask_shift(mask);
    return static_cast<std::uint8_t>(value * 255 / top);
}

}  // namespace

XClient::XClient(const std::string& display_name)
{
    // Set before any request, so a protocol error from this client never reaches Xlib's default
    // handler, which would end the process.
    XSetErrorHandler(record_error);
    display_ = XOpenDisplay(display_name.c_str());
    if (display_ == nullptr) {
        throw std::runtime_error("cannot open X display " + display_name);
    }
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    // XTEST is needed for the fake key and pointer events. The connection is closed here because a
    // constructor that throws gets no destructor call.
    if (!XTestQueryExtension(display_, &event_base, &error_base, &major, &minor)) {
        XCloseDisplay(display_);
        throw std::runtime_error("the X server lacks XTEST");
    }
}

XClient::~XClient()
{
    // Keys are released before the connection closes, so the server is not left with keys held
    // down.
    release_all_keys();
    XCloseDisplay(display_);
}

int XClient::last_error() const
{
    // Process-wide, so the value may come from another XClient or from an earlier call.
    return recorded_error;
}

std::optional<Window> XClient::find_window_of(pid_t pid)
{
    // The atom is created if it is absent, so a server that never saw it simply yields no match.
    const Atom pid_atom = XInternAtom(display_, "_NET_WM_PID", False);
    // Top-level windows are the root's children, or, under a window manager
    // that puts a frame around each (as Xwayland's does), the frames' children.
    std::function<std::optional<Window>(Window, int)> search = [&](Window parent, int depth) -> std::optional<Window> {
        Window root_return = 0;
        Window parent_return = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        std::optional<Window> found;
        if (!XQueryTree(display_, parent, &root_return, &parent_return, &children, &count)) {
            return found;
        }
        for (unsigned int i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes;
            // Windows that are unmapped, or that vanished after the tree query, are skipped; their
            // error is only recorded.
            if (!XGetWindowAttributes(display_, children[i], &attributes) || attributes.map_state != IsViewable) {
                continue;
            }
            const std::optional<long> owner = cardinal_property(display_, children[i], pid_atom);
            if (owner && *owner == pid) {
                found = children[i];
            } else if (depth > 0) {
                found = search(children[i], depth - 1);
            }
        }
        if (children != nullptr) {
            XFree(children);
        }
        return found;
    };
    // Depth 1 checks the root's children and, below any child without the PID, one level further,
    // which reaches windows inside window-manager frames. The first viewable match in XQueryTree's
    // order wins.
    return search(DefaultRootWindow(display_), 1);
}

std::optional<WindowClass> XClient::window_class(Window window)
{
    XClassHint hint{};
    if (XGetClassHint(display_, window, &hint) == 0) {
        return std::nullopt;
    }
    // A missing name becomes an empty string, and both strings are then freed.
    WindowClass result{hint.res_name != nullptr ? hint.res_name : "", hint.res_class != nullptr ? hint.res_class : ""};
    XFree(hint.res_name);
    XFree(hint.res_class);
    return result;
}

std::optional<std::string> XClient::caption(Window window)
{
    const Atom net_wm_name = XInternAtom(display_, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // Cleared so the check below sees only an error from this request. XGetWindowProperty waits
    // for the server's reply, so such an error has been recorded by the time it returns.
    recorded_error = 0;
    // The length is counted in 32-bit units, so up to 16384 bytes of UTF-8 are read; count is in
    // bytes because the format is 8.
    const int result = XGetWindowProperty(display_, window, net_wm_name, 0, 4096, False, utf8, &type, &format,
                                          &count, &remaining, &data);
    if (result == Success && type == utf8 && format == 8 && data != nullptr) {
        std::string text(reinterpret_cast<char*>(data), count);
        XFree(data);
        return text;
    }
    if (data != nullptr) {
        XFree(data);
    }
    // An error means the window is gone, so WM_NAME is not tried. Without an error, a missing
    // _NET_WM_NAME falls back to WM_NAME.
    if (recorded_error != 0) {
        return std::nullopt;
    }
    XTextProperty property;
    if (XGetWMName(display_, window, &property) && property.value != nullptr) {
        std::string text(reinterpret_cast<char*>(property.value), property.nitems);
        XFree(property.value);
        return text;
    }
    return std::nullopt;
}

std::optional<WindowSize> XClient::size(Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes)) {
        return std::nullopt;
    }
    return WindowSize{attributes.width, attributes.height};
}

void XClient::focus(Window window)
{
    auto has_focus = [&] {
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(display_, &focused, &revert);
        return focused == window;
    };
    if (!has_focus()) {
        // A window manager (Xwayland's, in a Wayland session) takes the focus
        // back from a client that sets it until it has activated the window
        // itself, and a program that loses the focus forgets the keys held
        // down (SDL 2 also takes a moment to act on a focus change). So the
        // focus is set again until it has stayed on the window for a while.
        constexpr Millis SETTLED{300};
        // Each time the focus is found elsewhere, it is set again and the 300 ms count starts
        // over. The loop therefore ends only after 300 ms of unbroken focus or after 10 s,
        // checking every 20 ms.
        auto since = std::chrono::steady_clock::now();
        poll_until(
            [&] {
                if (!has_focus()) {
                    XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
                    XSync(display_, False);
                    since = std::chrono::steady_clock::now();
                    return false;
                }
                return std::chrono::steady_clock::now() - since >= SETTLED;
            },
            Millis(10000), Millis(20));
    }
    XWindowAttributes attributes;
    int x = 0;
    int y = 0;
    Window child = 0;
    // The window's middle in root coordinates: it may sit inside a frame.
    if (XGetWindowAttributes(display_, window, &attributes) &&
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), attributes.width / 2,
                              attributes.height / 2, &x, &y, &child)) {
        // For a 640x480 window whose corner sits at root (100, 50), the pointer goes to (420,
        // 290).
        XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
    }
    XSync(display_, False);
}

unsigned char XClient::keycode_of(KeySym key)
{
    const KeyCode code = XKeysymToKeycode(display_, key);
    // Keycode 0 means the current keyboard map has no key for this keysym.
    if (code == 0) {
        throw std::runtime_error(std::string("no keycode for key ") + XKeysymToString(key));
    }
    return code;
}

void XClient::press_key(KeySym key)
{
    XTestFakeKeyEvent(display_, keycode_of(key), True, CurrentTime);
    // held_ remembers the key for release_all_keys and the destructor, and records it once however
    // often it is pressed.
    XSync(display_, False);
    held_.insert(key);
}

void XClient::release_key(KeySym key)
{
    XTestFakeKeyEvent(display_, keycode_of(key), False, CurrentTime);
    XSync(display_, False);
    held_.erase(key);
}

void XClient::release_all_keys()
{
    // release_key erases each key from held_, so the loop ends once every held key has been
    // released.
    while (!held_.empty()) {
        release_key(*held_.begin());
    }
}

void XClient::send_close(Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // Sends WM_PROTOCOLS with WM_DELETE_WINDOW in the first slot and the time in the second. With
    // an empty event mask, the event goes to the client that created the window.
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
}

void XClient::resize(Window window, int width, int height)
{
    // XSync ensures only that the request has reached the server, not that the window already has
    // the new size.
    XResizeWindow(display_, window, static_cast<unsigned int>(width), static_cast<unsigned int>(height));
    XSync(display_, False);
}

std::optional<Image> XClient::capture(Window window)
{
    const std::optional<WindowSize> extent = size(window);
    // A vanished or empty window gives nullopt before any image request is made.
    if (!extent || extent->width <= 0 || extent->height <= 0) {
        return std::nullopt;
    }
    recorded_error = 0;
    XImage* raw = XGetImage(display_, window, 0, 0, static_cast<unsigned int>(extent->width),
                            static_cast<unsigned int>(extent->height), AllPlanes, ZPixmap);
    // The sync makes any error from XGetImage arrive and be recorded before the result is used.
    XSync(display_, False);
    if (raw == nullptr) {
        return std::nullopt;
    }
    Image image(extent->width, extent->height);
    for (int y = 0; y < extent->height; ++y) {
        for (int x = 0; x < extent->width; ++x) {
            // Each pixel is split by the image's own masks, so depth and layout don't matter: with
            // masks 0xff0000, 0xff00 and 0xff, the pixel 0x336699 gives red 0x33, green 0x66 and
            // blue 0x99.
            const unsigned long pixel = XGetPixel(raw, x, y);
            image.at(x, y) = Rgb{channel(pixel, raw->red_mask), channel(pixel, raw->green_mask),
                                 channel(pixel, raw->blue_mask)};
        }
    }
    XDestroyImage(raw);
    return image;
}

}  // namespace e2e
