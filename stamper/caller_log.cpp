#include "stamper/caller_log.hpp"

namespace stamper {

// Placeholder until the caller log lands: no entry is written.
void caller(const Run&, int, int, int) {}

}  // namespace stamper
