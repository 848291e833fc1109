#pragma once
// Caller-log entries as the log's readers know them, for the caller log's
// tests.
#include <cstddef>
#include <string>

#include "stamper/caller_log.hpp"

namespace testsupport {

inline std::string spaces(std::size_t n) {
  return std::string(n, ' ');
}

// Entries by their numbers.
inline std::string record(int mes, int i, int seconds) {
  return stamper::caller_record(static_cast<stamper::LogCode>(mes), i, seconds);
}

}  // namespace testsupport
