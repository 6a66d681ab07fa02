// Keys held on the program's behalf by the page. The on-screen buttons of a
// touch screen hold the keys they stand for, in SDL's own key array, exactly
// as the keyboard does; and the page lets every key go when it loses the
// focus, is hidden or is left, as the desktop program's keys go when its
// window loses the focus (the browser never sends the key-ups then).
//
// A quick tap may begin and end between two frames: the program reads the
// keys once per frame, so a key let go before any frame saw it held stays
// held until one frame has, and then acts once, as a key held for a frame.
#include "web/platform/page_keys.h"

#include <SDL.h>
#include <emscripten.h>

#include <cstring>

namespace {

struct PageKey {
    int key_code;  // the browser's legacy KeyboardEvent.keyCode for the key
    SDL_Keycode symbol;
    bool held = false;         // by the page, whatever a frame saw
    bool unseen = false;       // pressed since the last frame ran its controls
    bool release_due = false;  // let go while unseen: let go after the next frame
};

// The keys of the flight bindings' buttons, and Escape.
PageKey page_keys[] = {
    {38, SDLK_UP},    {40, SDLK_DOWN},  {37, SDLK_LEFT},   {39, SDLK_RIGHT},  {35, SDLK_END}, {34, SDLK_PAGEDOWN},
    {65, SDLK_a},     {83, SDLK_s},     {32, SDLK_SPACE},  {13, SDLK_RETURN}, {67, SDLK_c},   {27, SDLK_ESCAPE},
};

// Set after every key was let go: key presses of the keyboard already on
// their way through SDL's event queue may then set a key again, so the
// keyboard's keys are let go once more after the next frame.
bool release_all_due = false;

void set_key(SDL_Keycode symbol, bool held)
{
    SDL_GetKeyState(nullptr)[symbol] = held ? 1 : 0;
    // An event, so that the main loop looks at the keys (Escape) as it does
    // after every key event of the keyboard.
    SDL_Event event{};
    event.type = held ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = held ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = symbol;
    SDL_PushEvent(&event);
}

// Every key let go but those the page holds.
void clear_all_keys()
{
    Uint8* keys = SDL_GetKeyState(nullptr);
    std::memset(keys, 0, SDLK_LAST);
    for (const PageKey& key : page_keys) {
        if (key.held) {
            keys[key.symbol] = 1;
        }
    }
}

}  // namespace

// Holds (held != 0) or lets go of the key with the browser's key code.
// Codes of other keys do nothing.
extern "C" EMSCRIPTEN_KEEPALIVE void page_key(int key_code, int held)
{
    for (PageKey& key : page_keys) {
        if (key.key_code != key_code) {
            continue;
        }
        key.held = held != 0;
        if (held) {
            key.unseen = true;
            key.release_due = false;
            set_key(key.symbol, true);
        } else if (key.unseen) {
            key.release_due = true;
        } else {
            set_key(key.symbol, false);
        }
    }
}

// Lets go of every key at once, the keyboard's included.
extern "C" EMSCRIPTEN_KEEPALIVE void page_release_keys()
{
    for (PageKey& key : page_keys) {
        key = PageKey{key.key_code, key.symbol};
    }
    clear_all_keys();
    release_all_due = true;
}

void page_keys_after_frame()
{
    if (release_all_due) {
        clear_all_keys();
        release_all_due = false;
    }
    for (PageKey& key : page_keys) {
        if (key.release_due) {
            set_key(key.symbol, false);
            key.release_due = false;
        }
        key.unseen = false;
    }
}
