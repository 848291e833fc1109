#pragma once
// Test support: reading what a descriptor gives until the test has seen
// what it waits for, with a deadline so that a peer that never says it
// fails the test instead of hanging it.
#include <chrono>
#include <functional>
#include <string>

namespace testsupport {

// Reads `fd` until `done(bytes read so far)` holds, the writers are gone
// (end of file or a read error) or `timeout` passes; returns all it read.
std::string read_until(int fd, const std::function<bool(const std::string&)>& done,
                       std::chrono::milliseconds timeout);
// The same, until `text` has come.
std::string read_until(int fd, const std::string& text, std::chrono::milliseconds timeout);
// Reads `fd` until its writers are gone (or `timeout` passes).
std::string read_to_end(int fd, std::chrono::milliseconds timeout);
// What `fd` holds for reading now, without waiting for more: for a writer
// known to be done while the descriptor's other end stays open.
std::string read_queued(int fd);
// Opens `path` (a FIFO or a device; without waiting for a writer, and
// never as a controlling terminal) and reads it until `text` has come.
// "" when it cannot be opened.
std::string read_path_until(const std::string& path, const std::string& text,
                            std::chrono::milliseconds timeout);

}  // namespace testsupport
