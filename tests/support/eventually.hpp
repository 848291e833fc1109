#pragma once
// Test support: waiting for a state that another process or thread
// reaches on its own (a file written, a port that takes bytes again) by
// looking again every few milliseconds until it holds or the deadline
// passes. Where the state comes with a signal of its own (a descriptor to
// read, a process to wait for), wait on that instead.
#include <chrono>
#include <functional>

namespace testsupport {

// True once `done()` holds; false when it still does not at `limit`.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit);

}  // namespace testsupport
