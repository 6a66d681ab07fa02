// The camera arithmetic of one frame: a turn with renormalisation, the
// rotation matrix it needs, and the view matrix built from a pose.
#include "camera/camera.h"
#include "geometry/geometry.h"

#include <benchmark/benchmark.h>

namespace {

void BM_TurnAndRenormalise(benchmark::State& state)
{
    Quaternion orientation(0.297366, 0.25144, 0.208243, 0.89721);
    const Vec3 axis(1.0, 0.0, 0.0);
    double angle = 0.0157;
    for (auto _ : state) {
        benchmark::DoNotOptimize(angle);
        orientation = normalized(orientation * Quaternion(axis, angle));
        benchmark::DoNotOptimize(orientation);
    }
}
BENCHMARK(BM_TurnAndRenormalise);

void BM_ToMatrix(benchmark::State& state)
{
    Quaternion q(0.297366, 0.25144, 0.208243, 0.89721);
    for (auto _ : state) {
        benchmark::DoNotOptimize(q);
        Matrix3 m = to_matrix(q);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_ToMatrix);

// The sixteen values handed to the GL each frame, in column-major order.
void BM_ViewMatrixBuild(benchmark::State& state)
{
    Quaternion q(0.297366, 0.25144, 0.208243, 0.89721);
    Vec3 position(19.5203, 16.5588, 268.969);
    for (auto _ : state) {
        benchmark::DoNotOptimize(q);
        benchmark::DoNotOptimize(position);
        ViewMatrix view = view_matrix(position, q);
        benchmark::DoNotOptimize(view);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ViewMatrixBuild);

}  // namespace
