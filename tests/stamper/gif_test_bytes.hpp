#pragma once
// Hand-built GIF pieces for the GIF tests: every block is spelt out, so a
// test shows the offsets it expects.
#include <cstddef>
#include <string>

namespace giftest {

// Data sub-blocks holding `data`, then the zero terminator.
inline std::string sub_blocks(const std::string& data) {
  std::string out;
  for (std::size_t i = 0; i < data.size(); i += 255) {
    const std::string piece = data.substr(i, 255);
    out += static_cast<char>(piece.size());
    out += piece;
  }
  out += '\0';
  return out;
}

// Header and a 1x1 screen; a global colour table of 2^(bits+1) entries
// of zero bytes when bits >= 0 (so the table ends in a zero byte).
inline std::string header(const std::string& version = "GIF89a", int bits = -1) {
  std::string out = version;
  out += std::string("\x01\x00\x01\x00", 4);
  out += static_cast<char>(bits >= 0 ? 0x80 | bits : 0);
  out += std::string(2, '\0');
  if (bits >= 0) out += std::string(3u << (bits + 1), '\0');
  return out;
}

inline std::string ext(unsigned char label, const std::string& data) {
  return std::string("\x21", 1) + static_cast<char>(label) + sub_blocks(data);
}
inline std::string comment(const std::string& text) {
  return ext(0xFE, text);
}
inline std::string netscape() {
  return ext(0xFF, std::string("NETSCAPE2.0\x03\x01\x00\x00", 15));
}
// A graphic control extension: one 4-byte sub-block.
inline std::string gce() {
  return ext(0xF9, std::string("\x04\x00\x0a\x00", 4));
}

// An image descriptor (1x1 at 0,0, no local table), code size 2 and
// `data` as its compressed data.
inline std::string image(const std::string& data) {
  return std::string("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02", 11) + sub_blocks(data);
}

// An image whose block is exactly `length` bytes long (length >= 12),
// with image data free of zero bytes.
inline std::string image_of_length(std::size_t length) {
  std::string out("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02", 11);
  std::size_t left = length - 12;  // bytes of sub-blocks before the terminator
  while (left > 0) {
    std::size_t n = left - 1 < 255 ? left - 1 : 255;
    if (left - (n + 1) == 1) --n;  // never leave a single byte behind
    out += static_cast<char>(n);
    out += std::string(n, '\x55');
    left -= n + 1;
  }
  out += '\0';
  return out;
}

inline const std::string trailer = ";";

}  // namespace giftest
