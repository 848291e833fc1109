#include "platform/serial/telnet.hpp"

namespace serial {

namespace {
constexpr unsigned char se = 240;    // end of subnegotiation
constexpr unsigned char sb = 250;    // start of subnegotiation
constexpr unsigned char will = 251;  // WILL, WONT, DO, DONT: 251 to 254
constexpr unsigned char dont = 254;
}  // namespace

void telnet_encode(std::string_view data, std::string& out) {
  out.reserve(out.size() + data.size());
  std::size_t from = 0;
  for (std::size_t at = data.find('\xFF'); at != std::string_view::npos;
       at = data.find('\xFF', at + 1)) {
    out.append(data, from, at + 1 - from);
    out.push_back('\xFF');
    from = at + 1;
  }
  out.append(data, from);
}

void TelnetDecoder::decode(std::string_view wire, std::string& out) {
  out.reserve(out.size() + wire.size());
  std::size_t i = 0;
  while (i < wire.size()) {
    if (state_ == State::data) {
      // The common case: a run of plain bytes goes in one piece.
      std::size_t end = i;
      while (end < wire.size() && wire[end] != '\xFF' && wire[end] != '\r') ++end;
      out.append(wire, i, end - i);
      i = end;
      if (i == wire.size()) break;
    }
    const auto c = static_cast<unsigned char>(wire[i++]);
    switch (state_) {
      case State::data:
        if (c == telnet_iac) {
          state_ = State::iac;
        } else {
          out.push_back(static_cast<char>(c));  // CR
          state_ = State::after_cr;
        }
        break;
      case State::after_cr:
        state_ = State::data;
        if (c == 0) break;  // CR NUL is CR
        --i;                // anything else is read as itself
        break;
      case State::iac:
        if (c == telnet_iac) {
          out.push_back('\xFF');
          state_ = State::data;
        } else if (c >= will && c <= dont) {
          state_ = State::option;
        } else if (c == sb) {
          state_ = State::subnegotiation;
        } else {
          state_ = State::data;  // a two-byte command: NOP, AYT, GA...
        }
        break;
      case State::option:
        state_ = State::data;
        break;
      case State::subnegotiation:
        if (c == telnet_iac) state_ = State::subnegotiation_iac;
        break;
      case State::subnegotiation_iac:
        state_ = c == se ? State::data : State::subnegotiation;
        break;
    }
  }
}

}  // namespace serial
