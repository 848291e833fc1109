/*
 * Strips telnet commands from the node's stream one byte at a time and answers each option's first
 * request per direction; encoding and the fixed client chatter build outgoing bytes. The state
 * survives between feed calls, so a command split across two reads is still recognised.
 */
#include "tests/support/telnet_wire.hpp"

#include <initializer_list>

namespace testsupport {

namespace {

constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240,
                        NOP = 241;
constexpr unsigned char BINARY = 0, ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31;

std::string bytes(std::initializer_list<unsigned char> list) {
  std::string out;
  for (const unsigned char c : list) out += static_cast<char>(c);
  return out;
}

}  // namespace

void TelnetDecoder::feed(std::string_view in, std::string& data, std::string& answers) {
  for (const char ch : in) {
    const auto c = static_cast<unsigned char>(ch);
    switch (state_) {
      case State::data:
        if (c == IAC) {
          state_ = State::iac;
        } else {
          data += ch;
        }
        break;
      case State::iac:
        // IAC IAC is an escaped 0xFF data byte.
        if (c == IAC) {
          data += static_cast<char>(IAC);
          state_ = State::data;
        } else if (c == WILL || c == WONT || c == DO || c == DONT) {
          verb_ = c;
          state_ = State::option;
        } else if (c == SB) {
          state_ = State::sb;
        } else {
          state_ = State::data;  // a two-byte command: nothing for us
        }
        break;
      case State::option:
        answer(verb_, c, answers);
        state_ = State::data;
        break;
      case State::sb:
        // Inside a subnegotiation only IAC SE ends it; IAC followed by any other byte goes back to
        // skipping.
        if (c == IAC) state_ = State::sb_iac;
        break;
      case State::sb_iac:
        state_ = c == SE ? State::data : State::sb;
        break;
    }
  }
}

std::string TelnetDecoder::hello() {
  // These match the three requests sent: BINARY both ways and the node's SGA are marked as already
  // answered.
  answered_[0][BINARY] = answered_[1][BINARY] = answered_[1][SGA] = true;
  return bytes({IAC, DO, BINARY, IAC, WILL, BINARY, IAC, DO, SGA});
}

void TelnetDecoder::answer(unsigned char verb, unsigned char option, std::string& answers) {
  const bool asks_us = verb == DO || verb == DONT;
  // Row 0 holds requests about the caller's side (DO/DONT), row 1 those about the node's
  // (WILL/WONT). A repeated or later opposite request for the same option gets no reply.
  bool& done = answered_[asks_us ? 0 : 1][option];
  if (done) return;
  done = true;
  const bool agree = option == BINARY || option == SGA || (!asks_us && option == ECHO);
  unsigned char reply;
  if (asks_us) {
    // Example: DO ECHO asks the caller to echo, which is not agreed, so the reply is WONT ECHO;
    // WILL ECHO from the node gets DO ECHO.
    reply = verb == DO && agree ? WILL : WONT;
  } else {
    reply = verb == WILL && agree ? DO : DONT;
  }
  answers += bytes({IAC, reply, option});
}

std::string telnet_encode(std::string_view in, bool cr_nul) {
  std::string out;
  out.reserve(in.size());
  for (const char c : in) {
    out += c;
    if (static_cast<unsigned char>(c) == IAC) out += c;
    if (cr_nul && c == '\r') out += '\0';
  }
  return out;
}

std::string telnet_client_chatter() {
  return bytes({IAC, DO, BINARY, IAC, WILL, SGA, IAC,  NOP,   IAC, SB, NAWS, 0,
                80,  0,  24,     IAC, SE,   IAC, WONT, TTYPE, IAC, DO, SGA});
}

}  // namespace testsupport
