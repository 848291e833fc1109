#pragma once
// How a program that moves files (lrzsz under DSZ) reaches the line. A
// serial port or a raw socket is handed to it as it is, so nothing stands
// between the two. A telnet line is not: the program gets one end of a
// socket pair, and the link relays between the other end and the line,
// encoding what the program writes and decoding what the caller sends
// (telnet.hpp). Nor is a pseudo-terminal: lrzsz drains and flushes its
// terminal on its way out, and on a pty that throws away its last bytes
// (ZMODEM's "OO", an XMODEM receiver's last ACK) whenever the far side has
// not read them yet; on a socket pair the flush does nothing, and the link
// passes every byte on unchanged. Nothing is held back: bytes read on
// either side are passed on before the link reports the end of that side.
//
// The link is also where the caller of the program waits: wait() sleeps
// until one of the caller's own descriptors is readable (a report pipe, a
// signal's descriptor) or the time is up, moving relay bytes meanwhile.
#include <cstdint>
#include <span>
#include <string>

#include "platform/host/failure.hpp"
#include "platform/serial/line_device.hpp"
#include "platform/serial/telnet.hpp"

namespace serial {

// How the program reaches a line.
enum class Relay { none, plain, telnet };

// The relay a line needs: telnet for a telnet connection, plain for a
// pseudo-terminal, none otherwise.
Relay relay_for(const LineName& name);

class LineLink {
 public:
  LineLink() = default;
  LineLink(const LineLink&) = delete;
  LineLink& operator=(const LineLink&) = delete;
  ~LineLink();

  // `line` is open (Use::relay for a relay: the link reads it
  // non-blocking). Relay::none hands the line over as it is.
  host::Failure open(LineDevice& line, Relay relay);
  bool relayed() const { return program_end_ >= 0 || own_end_ >= 0; }

  // The descriptor the program gets as its standard input and output.
  int program_fd() const { return relayed() ? program_end_ : line_->fd(); }
  // The program has started with its copy: ours of its end is closed, so
  // that its end of the pair closes when it exits.
  void program_started();

  // Waits up to `timeout_ms` for a descriptor of `watch` to be readable,
  // relaying meanwhile; `ready[i]` tells for watch[i]. True when bytes
  // moved on the relay (the transfer is making progress).
  bool wait(int timeout_ms, std::span<const int> watch, std::span<bool> ready);

  // The program has ended: what it wrote is passed on to the line, for at
  // most `limit_ms` without progress. Returns at once for a direct line.
  void finish(int limit_ms);

  // The line hung up (end of file or an error) while relaying.
  bool line_lost() const { return line_lost_; }
  // Bytes relayed each way (the line's side: what went out and came in).
  std::uint64_t sent() const { return sent_; }
  std::uint64_t received() const { return received_; }

 private:
  void lose_line();
  bool pump_line_in();
  bool pump_line_out();
  bool pump_program_in();
  bool pump_program_out();

  LineDevice* line_ = nullptr;
  int own_end_ = -1;
  int program_end_ = -1;
  bool program_eof_ = false;
  bool line_lost_ = false;
  bool telnet_ = false;
  TelnetDecoder decoder_;
  std::string to_line_;     // encoded, waiting for the line
  std::string to_program_;  // decoded, waiting for the program
  std::uint64_t sent_ = 0;
  std::uint64_t received_ = 0;
};

}  // namespace serial
