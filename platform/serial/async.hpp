#pragma once
// The serial kit: an interrupt-driven COM port on DOS, a background
// sending thread on Linux. COM1 is base 0x3F8 and COM2 base 0x2F8;
// DOSCOM1 and DOSCOM2 name the device (default /dev/ttyS0, /dev/ttyS1),
// or "fd:N" for a descriptor the BBS handed down.
//
// Only the main thread calls these operations; the sending thread touches
// nothing but the record's rings and the device.
#include <cstddef>
#include <memory>
#include <string>

namespace serial {

struct Port;  // the Linux side: device, saved settings, thread, rings

struct ASYNC {
  unsigned base = 0;      // UART base address, as given to async_open
  unsigned mask = 0;      // interrupt mask bit
  unsigned vector = 0;    // interrupt vector
  std::string params;     // line parameters; empty keeps the line as found
  std::size_t rx_size = 0;
  std::size_t tx_size = 0;
  bool rings = false;     // AllocRingBuffer succeeded
  bool open = false;
  std::shared_ptr<Port> port;
};

// Records the ring sizes and obtains the rings; 1 on success, 0 when short.
int AllocRingBuffer(ASYNC* a, std::size_t rx_size, std::size_t tx_size, int far_heap);

// Opens the port at `base`; 0 on success, another status otherwise.
int async_open(ASYNC* a, unsigned base, unsigned mask, unsigned vector, const char* params);

// Queues a whole block or nothing; the free space left, or -1 when the
// block does not fit (or the port is not open).
int async_txblk(ASYNC* a, const char* block, int length);

// Puts the line back as found at the open and marks the record closed;
// bytes still queued are dropped. Does nothing on a record not open.
void async_close(ASYNC* a);

}  // namespace serial
