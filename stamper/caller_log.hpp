#pragma once
// The caller log: PCBoard's record of what callers did, to which each run
// adds its summary and error lines, one 64-byte record per entry.
#include <cstdint>
#include <string>

#include "stamper/codes.hpp"
#include "stamper/run.hpp"

namespace stamper {

// Appends one 64-byte record to the caller log named by `cl`, unless the
// log is switched off: entry `mes`, `i` the count for entry 1; `summary`
// selects the console text of a failed write. A console message lands
// where the display's cursor stands: the caller makes the file list
// active first.
void caller(const Run& run, LogCode mes, LogWriteText summary, int i);

// Whole seconds between two clock readings: the 32-bit tick difference
// divided by 18.2, truncated toward zero, kept in 16 bits as the log
// always showed it.
std::int16_t elapsed_seconds(std::int32_t start, std::int32_t stop);

// The 64 bytes of entry `mes`: its text with the count (entry 1) or the
// seconds (entry 2), filled with spaces to 62 characters, then CR LF.
// Empty for a code outside 1-10.
std::string caller_record(LogCode mes, int i, int seconds);

}  // namespace stamper
