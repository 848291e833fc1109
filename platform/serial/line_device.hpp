#pragma once
// The device behind a COM port: found by DOSCOMn, opened without becoming
// the controlling terminal, switched to raw output, and put back exactly
// as found. The saved state also sits in a fixed table that the exit
// restorer reads from a signal handler, so a SIGTERM mid-run still puts
// the line back (tcsetattr, ioctl and fcntl are async-signal-safe).
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/host/failure.hpp"

namespace serial {

// Where DOSCOMn points: a device path, or a descriptor handed down.
struct LineName {
  std::string path;     // empty for a descriptor
  int fd = -1;          // >= 0 for "fd:N"
  bool telnet = false;  // "fd:N,telnet": the caller's undecoded telnet connection
};

// "fd:N" is descriptor N, carrying raw bytes; "fd:N,telnet" the same
// descriptor carrying telnet (telnet.hpp); anything else is a path.
// Nothing for "fd:" with no plain decimal number after it, or with another
// word after the comma.
std::optional<LineName> parse_line_name(std::string_view text);

// The one mapping of COM ports to devices, for the serial kit and for
// DSZ alike: COM N is what DOSCOM<N> says (a device path or "fd:K"),
// /dev/ttyS<N-1> when it is unset or empty.
std::string line_name_for_port(int n);

// The DOSCOMn value (or its default) for a base address; nothing for a
// base that is neither COM1 nor COM2.
std::optional<std::string> line_name_for(unsigned base);

// True when the line is either end of a pseudo-terminal (a telnet server's,
// sshd's, a terminal door's). Draining one does not wait for the far side
// to read, so a program that drains and then flushes on its way out (as
// lrzsz does) throws away what it wrote last.
bool is_pseudo_terminal(const LineName& name);

class LineDevice {
 public:
  // Who moves the bytes: the kit's own thread wants a non-blocking
  // descriptor; a program the line is handed to (lrzsz under DSZ) expects
  // the blocking reads and writes of a terminal; a relay for such a
  // program (line_link.hpp) reads non-blocking and passes every byte the
  // caller sends, so the line's input drops its XON/XOFF flow control as
  // the program would have done on the line itself.
  enum class Use { kit, hand_over, relay };

  LineDevice() = default;
  LineDevice(const LineDevice&) = delete;
  LineDevice& operator=(const LineDevice&) = delete;
  ~LineDevice() { close(false); }

  // Opens and prepares the line; on failure nothing stays changed and the
  // host::Failure names the device (or "fd:N") with the system's error number:
  // open_failed (no such device, or the descriptor is not open),
  // write_failed (the terminal refused the raw settings), refused (no
  // place left in the restorer's table; EMFILE).
  host::Failure open(const LineName& name, Use use = Use::kit);
  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // Non-blocking transfers; -1 with errno as the system set it. A socket
  // is written with MSG_NOSIGNAL, so a gone peer is EPIPE, not a signal.
  ssize_t send(const char* bytes, std::size_t n) const;
  ssize_t receive(char* bytes, std::size_t n) const;

  // True once the other end has hung up (carrier lost, pty master or
  // socket peer gone).
  bool hung_up() const;
  // The line's speed in bits per second as the terminal is set; nothing
  // for a line without terminal settings (a socket).
  std::optional<long> speed_bps() const;

  // Puts everything back as found and closes the device (an inherited
  // descriptor stays open). `stalled`: the output the driver still holds
  // is discarded first, so that closing cannot wait for a stuck line.
  void close(bool stalled);

 private:
  int fd_ = -1;
  bool owned_ = false;
  bool socket_ = false;
  int slot_ = -1;  // entry in the restorer's table
};

}  // namespace serial
