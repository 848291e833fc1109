#include "stamper/xmodem.hpp"

namespace stamper {

// Placeholder until XModem mode lands: nothing is sent.
int xmodem(Run&) { return 0; }

}  // namespace stamper
