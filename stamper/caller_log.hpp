#pragma once
#include "stamper/run.hpp"

namespace stamper {

// Appends one 64-byte record to the caller log: entry `mes` (1-10),
// `summary` 1 for the end-of-run entries, `i` the count for entry 1.
void caller(const Run& run, int mes, int summary, int i);

}  // namespace stamper
