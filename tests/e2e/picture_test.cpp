// What the window shows: glowing particles on black that stream by
// themselves, a picture that survives resizes, and the teapot at the origin.
#include "tests/e2e/harness/program_fixture.h"

namespace e2e {
namespace {

// The look of the particle sprites: light-coloured glows with soft rims,
// brightest in the middle, on a mostly black background.
void expect_soft_light_glows_on_black(const Image& image)
{
    const int pixels = static_cast<int>(image.pixels.size());
    EXPECT_GE(count_black(image), pixels / 2) << "the background is black";
    EXPECT_GE(count_lit(image), pixels / 100) << "many lit pixels";
    EXPECT_GE(partly_lit_share(image), 0.03) << "glows fade out at their rims";
    EXPECT_GE(light_colour_share(image), 0.9) << "light colours";
    const std::vector<Blob> blobs = find_blobs(image);
    const Blob* largest = nullptr;
    for (const Blob& blob : blobs) {
        if (largest == nullptr || blob.size > largest->size) {
            largest = &blob;
        }
    }
    ASSERT_NE(largest, nullptr);
    EXPECT_GT(largest->size, 9) << "more than a few pixels";
    EXPECT_LT(largest->rim_brightness, 0.75 * largest->peak.brightness()) << "brighter in the middle than at the rim";
}

class Picture : public RunningProgramTest {
};

TEST_F(Picture, StartUpViewShowsSoftLightGlowsOnBlack)
{
    ASSERT_EQ(watch_caption(5).size(), 6u);
    const std::optional<Image> image = capture("start_up_view");
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 800);
    ASSERT_EQ(image->height, 500);
    expect_soft_light_glows_on_black(*image);
}

TEST_F(Picture, ParticlesStreamWhileTheCameraStands)
{
    const std::optional<Image> first = capture("stream_first");
    ASSERT_TRUE(first);
    ASSERT_EQ(watch_caption(8).size(), 9u);
    const std::optional<Image> second = capture("stream_second");
    ASSERT_TRUE(second);
    // The renderer is deterministic: a standing camera over a standing
    // field would give the very same pixels.
    EXPECT_GE(count_changed(*first, *second, 8), 200);
}

TEST_F(Picture, DrawingGoesOnAfterResizes)
{
    const WindowSize sizes[] = {{500, 500}, {20, 10}, {640, 480}};
    for (const WindowSize& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        const std::optional<XWindow> current = window();
        ASSERT_TRUE(current);
        x().resize(*current, size.width, size.height);
        ASSERT_EQ(watch_caption(3).size(), 4u) << "the caption stopped refreshing";
        const std::optional<Image> image =
            capture("resized_" + std::to_string(size.width) + "x" + std::to_string(size.height));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, size.width);
        EXPECT_EQ(image->height, size.height);
        if (size.width >= 100) {
            // The sprite image is loaded again for the new mode: still soft glows.
            expect_soft_light_glows_on_black(*image);
        }
    }
    expect_escape_ends_with_status_zero();
}

// A wire frame drawn in white: crisp white lines with black between them.
bool looks_like_white_wires(const RegionSummary& region)
{
    return region.white >= 300 && 4 * region.white_next_to_black >= region.white && 2 * region.black >= region.pixels;
}

std::string describe(const RegionSummary& region)
{
    return "white " + std::to_string(region.white) + ", next to black " + std::to_string(region.white_next_to_black) +
           ", black " + std::to_string(region.black) + " of " + std::to_string(region.pixels);
}

TEST_F(Picture, TeapotShowsAtTheOriginOnceTheCloudHasMovedOn)
{
    const Vec origin{0.0, 0.0, 0.0};
    const int width = 800;
    const int height = 500;
    // Steer with an arrow while printing the pose every frame, until the
    // origin's place in the window (worked out from the printed pose) is
    // where we want it.
    auto steer = [&](KeySym key, const std::function<bool(const Projection&)>& there) {
        auto arrived = [&] {
            const std::vector<Pose> poses = printed_poses();
            return !poses.empty() && there(project(poses.back(), origin, width, height));
        };
        if (!arrived()) {
            ASSERT_TRUE(hold_keys_until({key, XK_c}, arrived, REFRESH_TIMEOUT)) << "steering did not get there";
        }
    };
    // At the start the origin is below and left of the view.
    const std::optional<Pose> start = print_pose();
    ASSERT_TRUE(start);
    const Projection at_start = project(*start, origin, width, height);
    EXPECT_GT(at_start.y, height);
    EXPECT_LT(at_start.x, width / 2);
    steer(XK_Up, [&](const Projection& p) { return p.in_front && p.y <= 0.6 * height; });
    steer(XK_Left, [&](const Projection& p) { return p.in_front && p.x >= 0.45 * width; });
    ASSERT_EQ(watch_caption(2).size(), 3u);
    const std::optional<Pose> aimed = print_pose();
    ASSERT_TRUE(aimed);
    const Projection target = project(*aimed, origin, width, height);
    ASSERT_TRUE(target.in_front);
    ASSERT_GT(target.x, 80);
    ASSERT_LT(target.x, width - 80);
    ASSERT_GT(target.y, 80);
    ASSERT_LT(target.y, height - 80);
    const int cx = static_cast<int>(target.x);
    const int cy = static_cast<int>(target.y);
    constexpr int RADIUS = 60;  // the teapot at this distance is some 70 pixels wide

    // The particles start in a cube around the origin and hide the teapot
    // until the flow has carried them off, which takes a good many seconds.
    const std::optional<XWindow> current = window();
    ASSERT_TRUE(current);
    std::optional<Image> last;
    bool previous_matched = false;
    const bool seen = poll_until(
        [&] {
            last = x().capture(*current);
            const bool matched = last && looks_like_white_wires(summarise_region(*last, cx, cy, RADIUS));
            const bool twice = matched && previous_matched;  // two pictures in a row
            previous_matched = matched;
            return twice;
        },
        Millis(90000), Millis(250));
    ASSERT_TRUE(last);
    save_case_shot(*last, "teapot_view");
    ASSERT_TRUE(seen) << "no white wire frame around (" << cx << ", " << cy
                      << "): " << describe(summarise_region(*last, cx, cy, RADIUS));
    // Elsewhere in the same picture there is no such thing.
    const int control_x = cx < width / 2 ? cx + 3 * RADIUS : cx - 3 * RADIUS;
    const RegionSummary control = summarise_region(*last, control_x, cy, RADIUS);
    EXPECT_FALSE(looks_like_white_wires(control)) << describe(control);
    expect_escape_ends_with_status_zero();
}

}  // namespace
}  // namespace e2e
