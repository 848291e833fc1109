/*
 * Counts PC timer ticks from a monotonic start point taken once during static initialization, and
 * sleeps whole seconds.
 */
#include "platform/dos/clock.hpp"

#include <chrono>
#include <thread>

namespace dos {

namespace {
const auto program_start = std::chrono::steady_clock::now();
}

std::int32_t clock_ticks() {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now() - program_start)
                      .count();
  // Nanoseconds times 18.2 over 1e9, truncated: one second gives 18 ticks, ten seconds 182.
  return static_cast<std::int32_t>(static_cast<long double>(ns) * 18.2L / 1e9L);
}

void wait_seconds(int seconds) {
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

}  // namespace dos
