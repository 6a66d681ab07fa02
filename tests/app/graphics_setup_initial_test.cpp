// The graphics globals as the program starts, before any set-up has run:
// this program never calls the set-up, so every test sees the initial values.
#include "app/graphics_setup.h"

#include <gtest/gtest.h>

TEST(GraphicsSetupBeforeFirstRun, TextureNameIsAllOnesAndEntryPointsAreNull)
{
    EXPECT_EQ(particle_texture, 0xFFFFFFFFu);
    EXPECT_EQ(glPointParameterfARB, nullptr);
    EXPECT_EQ(glPointParameterfvARB, nullptr);
}
