#pragma once
// The serial kit: an interrupt-driven COM port on DOS, a background
// sending thread on Linux. COM1 is base 0x3F8 and COM2 base 0x2F8;
// DOSCOM1 and DOSCOM2 name the device (default /dev/ttyS0, /dev/ttyS1),
// or "fd:N" for a descriptor the BBS handed down, which is never closed;
// "fd:N,telnet" when that descriptor is the caller's undecoded telnet
// connection (every 0xFF sent is then doubled, telnet.hpp).
//
// Threads: only the main thread calls these operations. The sending
// thread (the "interrupt handler") touches nothing but the record's rings
// and the device; it makes no call back into the program.
//
// What open changes on the line is put back by async_close, by the
// record's destructor, and on SIGTERM/SIGHUP/SIGINT by a restorer
// registered with host::on_exit_restore: the line is left as found on
// every way out of the program.
#include <cstddef>
#include <memory>
#include <string>

#include "platform/host/failure.hpp"
#include "platform/serial/com_port.hpp"

namespace serial {

struct Port;  // the Linux side: device, saved settings, thread, rings

struct ASYNC {
  unsigned base = 0;    // UART base address, as given to async_open
  unsigned mask = 0;    // interrupt mask bit
  unsigned vector = 0;  // interrupt vector
  std::string params;   // line parameters; empty keeps the line as found
  std::size_t rx_size = 0;
  std::size_t tx_size = 0;
  bool rings = false;  // AllocRingBuffer succeeded
  bool open = false;
  std::shared_ptr<Port> port;
  // Why the last async_open failed, with the device and errno: the status
  // alone is all the program's contract has room for.
  host::Failure failure;
};

// Statuses of async_open. The program only tells 0 from the rest.
enum OpenStatus : int {
  open_ok = 0,
  open_no_rings = 1,          // AllocRingBuffer was not called or failed
  open_no_such_port = 2,      // base is neither COM1 nor COM2
  open_already_open = 3,      // the record is open; it is left as it is
  open_bad_name = 4,          // DOSCOMn holds "fd:" without a descriptor number
  open_no_device = 5,         // the device cannot be opened / the descriptor is not open
  open_settings_refused = 6,  // the terminal refused raw output; the line is left as found
  open_no_resources = 7,      // the sending thread or its wake-up could not be made
  open_bad_params = 8,        // a line-parameter text other than "" (only "keep as found" is known)
};

// Records the ring sizes and obtains the rings; 1 on success, 0 when
// memory is short or the record is open (rings never change under a
// running line).
int AllocRingBuffer(ASYNC* a, std::size_t rx_size, std::size_t tx_size, int far_heap);

// Opens the port at `base` (mask and vector are recorded, as on DOS);
// returns an OpenStatus. The device is opened without becoming the
// controlling terminal; settings, modem lines (where the device has them)
// and descriptor flags are saved; output becomes raw bytes while speed,
// parity, data and stop bits and flow control stay as found; echo and
// input processing are switched off; DTR and RTS are raised. A device
// that is not a terminal (a socket, a file) simply takes raw bytes.
int async_open(ASYNC* a, unsigned base, unsigned mask, unsigned vector, const char* params);

// Queues a whole block or nothing and never blocks. Returns the free space
// left in the transmit ring, or -1 when the block does not fit, the port
// is not open, or the line has failed (hang-up, I/O error, peer gone):
// from then on every block is dropped.
int async_txblk(ASYNC* a, const char* block, int length);

// Stops the sending thread, hands the device what it takes at once
// without waiting, drops the rest (and what the driver still holds, if
// the line is stalled), puts the settings, modem
// lines and descriptor flags back as found and closes the device (never
// an inherited descriptor). Marks the record closed; the rings stay, so
// the record can be opened again. Does nothing on a record not open.
void async_close(ASYNC* a);

// The descriptor of the open line, -1 when the record is not open: for
// telling other layers which terminal or socket the caller is on (the
// node's screen is never drawn there). Only the kit transfers on it.
int async_line_fd(const ASYNC* a);

}  // namespace serial
