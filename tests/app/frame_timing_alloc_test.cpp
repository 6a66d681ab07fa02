// A frame that does not refresh the caption must not allocate. This program
// replaces the global operator new with a counting one.
#include "app/frame_statistics.h"
#include "tests/app/frame_statistics_start.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {

bool counting = false;
long allocations = 0;

}  // namespace

void* operator new(std::size_t size)
{
    if (counting) {
        ++allocations;
    }
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    return ::operator new(size);
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete[](void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}

namespace {

// Allocations made by the frames ending at the given times.
long allocations_in_frames(std::initializer_list<double> frame_ends)
{
    allocations = 0;
    counting = true;
    for (double end : frame_ends) {
        end_frame_at(end);
    }
    counting = false;
    return allocations;
}

TEST(FrameTimingAllocation, FramesBetweenRefreshesAllocateNothing)
{
    restart_frame_statistics();
    // The refreshes do allocate (the caption text), which shows the count
    // sees the allocations made inside update_frame_timing.
    EXPECT_GT(allocations_in_frames({1.0}), 0);
    EXPECT_EQ(last_caption_time, 1.0);

    EXPECT_EQ(allocations_in_frames({1.02, 1.04, 1.06, 1.08, 1.09}), 0);
    EXPECT_EQ(frame_count, 5) << "a refresh came in between";

    EXPECT_GT(allocations_in_frames({1.12}), 0);
    EXPECT_EQ(last_caption_time, 1.12);

    EXPECT_EQ(allocations_in_frames({1.13, 1.13, 1.2}), 0);
    EXPECT_EQ(frame_count, 3);
}

}  // namespace
