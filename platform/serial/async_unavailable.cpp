// Placeholder until the Linux serial kit lands: no port can be opened, so
// every block is refused, exactly as for a port whose open failed.
#include "platform/serial/async.hpp"

namespace serial {

int AllocRingBuffer(ASYNC* a, std::size_t rx_size, std::size_t tx_size, int) {
  a->rx_size = rx_size;
  a->tx_size = tx_size;
  a->rings = true;
  return 1;
}

int async_open(ASYNC* a, unsigned base, unsigned mask, unsigned vector, const char* params) {
  a->base = base;
  a->mask = mask;
  a->vector = vector;
  a->params = params ? params : "";
  return 1;
}

int async_txblk(ASYNC*, const char*, int) { return -1; }

void async_close(ASYNC* a) { a->open = false; }

}  // namespace serial
