// Cost of a clock reading once the clock is calibrated, and of a frame that
// does not refresh the caption (the per-frame cost of the frame timing).
#include "app/frame_timing.h"
#include "clock/clock.h"

#include <benchmark/benchmark.h>

namespace {

// A real calibration, long enough that no reading sleeps.
void calibrate_once()
{
    static const bool calibrated = [] {
        clock_begin_calibration();
        const std::uint64_t start = calibration_start_tick;
        while (wait_for_tick_edge() < start + 550) {
        }
        clock_end_calibration();
        return true;
    }();
    (void)calibrated;
}

void BM_ClockSecondsCalibrated(benchmark::State& state)
{
    calibrate_once();
    for (auto _ : state) {
        benchmark::DoNotOptimize(clock_seconds());
    }
}
BENCHMARK(BM_ClockSecondsCalibrated);

void BM_UpdateFrameTimingWithoutRefresh(benchmark::State& state)
{
    calibrate_once();
    update_frame_timing();  // the caption refresh of the first frame
    for (auto _ : state) {
        // Keeps the last refresh in the present, so no iteration refreshes.
        last_caption_time = previous_time;
        update_frame_timing();
        benchmark::DoNotOptimize(frame_dt);
    }
}
BENCHMARK(BM_UpdateFrameTimingWithoutRefresh);

}  // namespace
