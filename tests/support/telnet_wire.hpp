#pragma once
// Test support: the caller's telnet byte handling, written from RFC 854
// apart from the product's own codec so that a fault shared by both ends
// cannot hide. Decoding removes commands (WILL/WONT/DO/DONT and their
// option, SB .. IAC SE, two-byte commands) and reads IAC IAC as one 0xFF,
// keeping its state across reads; encoding doubles every 0xFF.
#include <cstddef>
#include <string>
#include <string_view>

namespace testsupport {

class TelnetDecoder {
 public:
  // Appends the data in `in` to `data` and, for each option the node asks
  // about for the first time, the caller's answer to `answers`: BINARY and
  // SGA agreed both ways, the node's ECHO accepted, everything else refused.
  void feed(std::string_view in, std::string& data, std::string& answers);

  // The caller's own wishes at connect (both ways binary, no go-aheads);
  // the node's replies to them are then not answered again.
  std::string hello();

 private:
  void answer(unsigned char verb, unsigned char option, std::string& answers);

  enum class State { data, iac, option, sb, sb_iac } state_ = State::data;
  unsigned char verb_ = 0;
  bool answered_[2][256] = {};  // [0]: to DO/DONT, [1]: to WILL/WONT
};

// `in` as telnet data: every 0xFF doubled and, when `cr_nul`, every CR
// followed by NUL as an NVT sends a bare CR.
std::string telnet_encode(std::string_view in, bool cr_nul);

// What a real client volunteers in the middle of a session: DO BINARY,
// WILL SGA, NOP, a NAWS subnegotiation (80x24), WONT TTYPE, DO SGA.
std::string telnet_client_chatter();

}  // namespace testsupport
