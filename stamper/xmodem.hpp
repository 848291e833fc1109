#pragma once
#include "stamper/run.hpp"

namespace stamper {

// Sends the first file of PINWEX.LST with DSZ; the exit code of the run.
int xmodem(Run& run);

}  // namespace stamper
