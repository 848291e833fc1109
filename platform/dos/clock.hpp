#pragma once
// The PC timer clock: ticks of 1/18.2 second since the program started,
// taken from the monotonic clock so that midnight and clock changes do
// not disturb it.
#include <cstdint>

namespace dos {

inline constexpr double ticks_per_second = 18.2;

// Ticks since the program started.
std::int32_t clock_ticks();

// Waits whole seconds.
void wait_seconds(int seconds);

}  // namespace dos
