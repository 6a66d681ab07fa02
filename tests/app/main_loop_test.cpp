// The start-up sequence and the event loop, through the real SDL and a real
// GL context: events are queued with SDL_PushEvent before the loop runs.
#include "app/frame_timing.h"
#include "app/graphics_setup.h"
#include "app/main_loop.h"
#include "camera/camera.h"
#include "tests/app/frame_statistics_start.h"
#include "tests/support/sanitizer_options.h"

#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

// What start-up left behind, noted right after it: later tests (and later
// rounds of a repeated run) resize the window.
struct StartUpState {
    int width = 0, height = 0;
    bool key_state_fetched = false;
    GLuint texture = 0;
    std::string title, icon_title;
    GLint viewport[4] = {};
};
StartUpState start_up;

// The program starts once per process (GLUT may be initialised only once),
// from a folder holding the shipped sprite image.
void start_application()
{
    static bool started = false;
    if (started) {
        return;
    }
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("main_loop_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(PARTICLE_IMAGE_PATH, folder / "particle.bmp",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::current_path(folder);
    static char name[] = "main_loop_test";
    static char* arguments[] = {name, nullptr};
    init_application(1, arguments);
    started = true;

    if (screen != nullptr) {
        start_up.width = screen->w;
        start_up.height = screen->h;
    }
    start_up.key_state_fetched = key_state != nullptr && key_state == SDL_GetKeyState(nullptr);
    start_up.texture = particle_texture;
    char* title = nullptr;
    char* icon = nullptr;
    SDL_WM_GetCaption(&title, &icon);
    start_up.title = title != nullptr ? title : "(none)";
    start_up.icon_title = icon != nullptr ? icon : "(none)";
    glGetIntegerv(GL_VIEWPORT, start_up.viewport);
}

void push_resize(int width, int height)
{
    SDL_Event event{};
    event.type = SDL_VIDEORESIZE;
    event.resize.w = width;
    event.resize.h = height;
    ASSERT_EQ(SDL_PushEvent(&event), 0) << SDL_GetError();
}

void push_quit()
{
    SDL_Event event{};
    event.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&event), 0) << SDL_GetError();
}

// The texture names that exist in the current context (the program makes
// few, and GL hands out small numbers first).
std::vector<GLuint> living_textures()
{
    std::vector<GLuint> names;
    for (GLuint name = 1; name <= 1024; ++name) {
        if (glIsTexture(name)) {
            names.push_back(name);
        }
    }
    return names;
}

// Standard output that pushes a quit event when something is written to
// it: the pose print of the first frame ends the loop after that frame.
class QuitOnOutput : public std::streambuf {
protected:
    int_type overflow(int_type c) override
    {
        request_quit();
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char*, std::streamsize count) override
    {
        request_quit();
        return count;
    }

private:
    void request_quit()
    {
        if (!pushed_) {
            pushed_ = true;
            SDL_Event event{};
            event.type = SDL_QUIT;
            SDL_PushEvent(&event);
        }
    }
    bool pushed_ = false;
};

bool no_frame_drawn_yet()
{
    // The first frame's timing would have refreshed the caption.
    return last_caption_time == -100000.0 && frame_count == 0;
}

// Runs the loop; should it not end by itself within `limit`, a quit event
// pushed from another thread ends it, so that a loop that goes on fails the
// test's checks instead of hanging it. True when the loop ended by itself.
// Then the queue is emptied: nothing of this run (such a quit, or events
// after the one that ended the loop) reaches the next case that runs in
// the same process.
bool run_main_loop_within(std::chrono::milliseconds limit)
{
    std::mutex mutex;
    std::condition_variable loop_ended;
    bool ended = false;
    bool quit_pushed = false;
    std::thread fallback([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!loop_ended.wait_for(lock, limit, [&] { return ended; })) {
            SDL_Event event{};
            event.type = SDL_QUIT;
            SDL_PushEvent(&event);
            quit_pushed = true;
        }
    });
    run_main_loop();
    {
        std::lock_guard<std::mutex> lock(mutex);
        ended = true;
    }
    loop_ended.notify_one();
    fallback.join();
    SDL_Event left{};
    while (SDL_PollEvent(&left)) {
    }
    return !quit_pushed;
}

TEST(MainLoop, StartUpLeavesTheWindowTheKeyArrayAndTheProjectionReady)
{
    start_application();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(start_up.width, 800);
    EXPECT_EQ(start_up.height, 500);
    // The controls read the key array from the very first frame on.
    EXPECT_TRUE(start_up.key_state_fetched);
    EXPECT_NE(start_up.texture, 0u);
    EXPECT_NE(start_up.texture, 0xFFFFFFFFu);
    EXPECT_EQ(start_up.title, "SDL window");
    EXPECT_EQ(start_up.icon_title, "sdl window");
    EXPECT_EQ(start_up.viewport[2], 800);
    EXPECT_EQ(start_up.viewport[3], 500);
}

TEST(MainLoop, AResizeQueuedBeforeAQuitIsCarriedOutInFullThenTheLoopEnds)
{
    start_application();
    // The loop fetches the key array after every event but a quit, a resize
    // included: forget it to see that it comes back.
    key_state = nullptr;
    push_resize(500, 500);
    push_quit();
    run_main_loop();

    EXPECT_TRUE(no_frame_drawn_yet()) << "the quit ends the loop before any frame";
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->w, 500);
    EXPECT_EQ(screen->h, 500);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 500);
    EXPECT_EQ(viewport[3], 500);
    // A square drawable gets a square frustum: half-extents of 0.05 at the near plane.
    double projection[16] = {};
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    EXPECT_NEAR(projection[0], near_plane / 0.05, 1e-3);
    EXPECT_NEAR(projection[5], near_plane / 0.05, 1e-3);
    EXPECT_TRUE(glIsTexture(particle_texture)) << "the sprite image was loaded again";
    // The context outlives the mode change here, so a texture the resize
    // forgot to delete would still be there beside the new one.
    EXPECT_EQ(living_textures(), std::vector<GLuint>{particle_texture}) << "the old sprite texture was deleted";
    EXPECT_EQ(key_state, SDL_GetKeyState(nullptr)) << "fetched after the resize event";
}

// Each frame is drawn from the pose the previous frame left, and only then
// do the controls move the camera: the picture is one step behind the state.
TEST(MainLoop, AFrameShowsThePoseFromBeforeItsOwnMove)
{
    start_application();
    SDL_Event stale{};
    while (SDL_PollEvent(&stale)) {
    }
    // C held in a key array of the test's own (the loop fetches SDL's again
    // only after an event): its print ends the loop after the first frame.
    static std::uint8_t keys[SDLK_LAST] = {};
    keys[SDLK_c] = 1;
    key_state = keys;
    QuitOnOutput quit_on_output;
    std::streambuf* const standard_output = std::cout.rdbuf(&quit_on_output);
    const Vec3 start_position = camera_position;
    const Quaternion orientation = camera_orientation;
    camera_velocity = Vec3(100.0, -50.0, 20.0);
    frame_dt = 0.05;

    // Should the print not come, the loop still ends, and the test fails on
    // the checks below rather than hanging.
    run_main_loop_within(std::chrono::seconds(10));
    std::cout.rdbuf(standard_output);
    const Vec3 moved_to = camera_position;
    camera_position = start_position;
    camera_velocity = Vec3(0.0, 0.0, 0.0);
    key_state = SDL_GetKeyState(nullptr);
    // The other cases count on no frame having been drawn yet.
    restart_frame_statistics();

    // The first frame moved the camera by velocity x 0.05 s...
    EXPECT_NEAR(moved_to.x - start_position.x, 5.0, 1e-9);
    EXPECT_NEAR(moved_to.y - start_position.y, -2.5, 1e-9);
    EXPECT_NEAR(moved_to.z - start_position.z, 1.0, 1e-9);
    // ...after drawing the view from where it was.
    double model_view[16] = {};
    glGetDoublev(GL_MODELVIEW_MATRIX, model_view);
    const ViewMatrix before = view_matrix(start_position, orientation);
    const ViewMatrix after = view_matrix(moved_to, orientation);
    const auto translation_distance = [&model_view](const ViewMatrix& view) {
        const double dx = model_view[12] - view[12];
        const double dy = model_view[13] - view[13];
        const double dz = model_view[14] - view[14];
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    EXPECT_LT(translation_distance(before), 1e-3) << "the frame shows the pose before the move";
    EXPECT_NEAR(translation_distance(after), std::sqrt(25.0 + 6.25 + 1.0), 1e-3);
}

TEST(MainLoop, QuitLeavesAtOnceWithLaterEventsUnread)
{
    start_application();
    push_quit();
    push_resize(300, 200);
    run_main_loop();

    EXPECT_TRUE(no_frame_drawn_yet());
    EXPECT_NE(screen->w, 300) << "the resize after the quit stays queued";
    SDL_Event pending{};
    ASSERT_EQ(SDL_PollEvent(&pending), 1);
    EXPECT_EQ(pending.type, SDL_VIDEORESIZE);
}

// Key events as the loop reads them after a tap shorter than a frame: SDL
// has taken in the key-down and the key-up before the loop reads the first,
// so its key array already says every key is up. Escape's own key-down
// still ends the loop, before any frame; nothing else does.
struct KeyEvents {
    const char* name;
    std::vector<std::pair<Uint8, SDLKey>> events;  // type and key, in order
    bool ends_the_loop;
};

class MainLoopKeys : public ::testing::TestWithParam<KeyEvents> {};

TEST_P(MainLoopKeys, OnlyEscapesKeyDownEndsTheLoopWhenTheKeyIsUpAgain)
{
    start_application();
    SDL_Event stale{};
    while (SDL_PollEvent(&stale)) {
    }
    Uint8* const sdl_keys = SDL_GetKeyState(nullptr);
    ASSERT_EQ(sdl_keys[SDLK_ESCAPE], 0) << "SDL holds Escape down";
    for (const auto& [type, key] : GetParam().events) {
        SDL_Event event{};
        event.type = type;
        event.key.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = key;
        ASSERT_EQ(SDL_PushEvent(&event), 0) << SDL_GetError();
    }
    // A loop that goes on ends after its first frame: C, held in SDL's own
    // key array (which the loop fetches after every event), makes that frame
    // print the pose, and the print pushes a quit.
    sdl_keys[SDLK_c] = 1;
    QuitOnOutput quit_on_output;
    std::streambuf* const standard_output = std::cout.rdbuf(&quit_on_output);
    const bool ended_in_time = run_main_loop_within(std::chrono::seconds(30));
    std::cout.rdbuf(standard_output);
    sdl_keys[SDLK_c] = 0;
    const bool frame_drawn = !no_frame_drawn_yet();
    restart_frame_statistics();

    ASSERT_TRUE(ended_in_time) << "neither the keys nor the print ended the loop";
    EXPECT_EQ(frame_drawn, !GetParam().ends_the_loop) << "Escape ends the loop before the next frame";
}

INSTANTIATE_TEST_SUITE_P(
    Tapped, MainLoopKeys,
    ::testing::Values(KeyEvents{"EscapeDownAndUp", {{SDL_KEYDOWN, SDLK_ESCAPE}, {SDL_KEYUP, SDLK_ESCAPE}}, true},
                      KeyEvents{"EscapeUpAlone", {{SDL_KEYUP, SDLK_ESCAPE}}, false},
                      KeyEvents{"AnotherKeyDownAndUp", {{SDL_KEYDOWN, SDLK_q}, {SDL_KEYUP, SDLK_q}}, false}),
    [](const ::testing::TestParamInfo<KeyEvents>& info) { return std::string(info.param.name); });

TEST(MainLoopDeathTest, AResizeToASizeThatCannotBeSetEndsTheProgramWithStatus2)
{
    // The child process starts the program afresh and runs only this test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ScopedAsanOption no_leak_check(NO_LEAK_CHECK_ON_FATAL_EXIT);
    EXPECT_EXIT(
        {
            // The matcher reads the child's standard error: send the
            // program's standard output there.
            dup2(2, 1);
            start_application();
            push_resize(-5, 10);  // SDL refuses a negative width
            run_main_loop();
            std::exit(0);
        },
        ::testing::ExitedWithCode(2), "Can't set video mode after resizing ! Exiting\\.\n");
}

}  // namespace
