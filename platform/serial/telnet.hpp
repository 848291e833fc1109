#pragma once
// The data stream of a telnet connection (RFC 854), for a line the BBS
// hands over undecoded. Out: every 0xFF (IAC) is doubled and nothing else
// changes. In: commands are removed (IAC with one byte; WILL, WONT, DO,
// DONT with their option; SB through IAC SE), IAC IAC is one 0xFF and CR
// NUL is CR. The BBS negotiated the session before the door started, so
// a client's negotiation is dropped unanswered: a reply could only undo
// what the BBS agreed to.
#include <string>
#include <string_view>

namespace serial {

inline constexpr unsigned char telnet_iac = 0xFF;

// Appends `data` to `out` as telnet carries it.
void telnet_encode(std::string_view data, std::string& out);

// Decodes a stream read in pieces: a command or a CR split across two
// reads is carried over to the next.
class TelnetDecoder {
 public:
  // Appends the data bytes of `wire` to `out`.
  void decode(std::string_view wire, std::string& out);

 private:
  enum class State { data, iac, option, subnegotiation, subnegotiation_iac, after_cr };
  State state_ = State::data;
};

}  // namespace serial
