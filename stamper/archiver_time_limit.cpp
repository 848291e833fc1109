/*
 * Parses the sysop's time-limit variable into whole seconds, keeping the default on null, trailing
 * text, zero, negatives or anything above 86400.
 */
#include "stamper/archiver_time_limit.hpp"

#include <charconv>
#include <cstring>

namespace stamper {

int archiver_time_limit(const char* value) {
  if (value == nullptr) return archiver_time_limit_s;
  const char* end = value + std::strlen(value);
  int seconds = 0;
  const auto [at, error] = std::from_chars(value, end, seconds);
  constexpr int day = 24 * 60 * 60;
  if (error != std::errc() || at != end || seconds < 1 || seconds > day) {
    return archiver_time_limit_s;
  }
  return seconds;
}

}  // namespace stamper
