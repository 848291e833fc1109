#include "platform/host/control_chars.hpp"

namespace host {

namespace {

bool in(unsigned char c, unsigned char low, unsigned char high) {
  return c >= low && c <= high;
}

// The length of the well-formed UTF-8 character that starts at s[at], 0
// when the bytes there are not one (a stray continuation byte, an
// overlong form, a surrogate, a character cut short).
std::size_t utf8_length(std::string_view s, std::size_t at) {
  const auto byte = [&](std::size_t k) -> unsigned char {
    return at + k < s.size() ? static_cast<unsigned char>(s[at + k]) : 0;
  };
  const unsigned char b0 = byte(0);
  if (b0 < 0x80) return 1;
  // The second byte's range depends on the first; later ones are 80-BF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  std::size_t length;
  if (in(b0, 0xC2, 0xDF)) {
    length = 2;
  } else if (in(b0, 0xE0, 0xEF)) {
    length = 3;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (in(b0, 0xF0, 0xF4)) {
    length = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (!in(byte(1), low, high)) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (!in(byte(k), 0x80, 0xBF)) return 0;
  }
  return length;
}

}  // namespace

std::size_t control_length(std::string_view s, std::size_t at, LoneHighByte lone) {
  if (at >= s.size()) return 0;
  const auto b = static_cast<unsigned char>(s[at]);
  if (b < 0x20 || b == 0x7F) return 1;
  if (b < 0x80) return 0;
  const std::size_t length = utf8_length(s, at);
  if (length == 2 && b == 0xC2 && static_cast<unsigned char>(s[at + 1]) < 0xA0) return 2;
  if (length == 0 && b < 0xA0 && lone == LoneHighByte::control) return 1;
  return 0;
}

bool has_control(std::string_view s, LoneHighByte lone) {
  for (std::size_t at = 0; at < s.size();) {
    if (control_length(s, at, lone) != 0) return true;
    const std::size_t length = utf8_length(s, at);
    at += length == 0 ? 1 : length;
  }
  return false;
}

std::string controls_replaced(std::string_view s, char with, LoneHighByte lone) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t at = 0; at < s.size();) {
    if (const std::size_t n = control_length(s, at, lone); n != 0) {
      out += with;
      at += n;
      continue;
    }
    const std::size_t length = utf8_length(s, at);
    const std::size_t n = length == 0 ? 1 : length;
    out.append(s.substr(at, n));
    at += n;
  }
  return out;
}

}  // namespace host
