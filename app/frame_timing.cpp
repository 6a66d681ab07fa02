// PLACEHOLDER: to be replaced by the real implementation.
#include "app/frame_timing.h"
#include "clock/clock.h"
double frame_dt = 0.0;
void update_frame_timing() { (void)clock_seconds(); }
