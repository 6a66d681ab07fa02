/*
 * Defines the frame step and key flags; key_state is null until set.
 */
#include "frame/frame_state.h"

double frame_dt;
std::uint8_t* key_state = nullptr;
