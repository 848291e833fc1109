/*
 * Calls `done` every 10 ms until a steady-clock deadline; `done` is tried before the deadline is
 * checked, so a zero limit still tries it once.
 */
#include "tests/support/eventually.hpp"

#include <thread>

namespace testsupport {

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace testsupport
