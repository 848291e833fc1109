#include "platform/video/cp437.hpp"

#include <iconv.h>

#include <array>
#include <unordered_map>

namespace video::cp437 {

namespace {

// Glyphs of 0x00-0x1F on the PC (0x00 shows as a blank).
constexpr std::array<char32_t, 32> control_glyphs = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};
constexpr char32_t house_glyph = U'\u2302';  // 0x7F

std::string encode(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

struct Tables {
  std::array<std::string, 256> utf8;
  std::unordered_map<std::string, std::uint8_t> back_bytes;

  Tables() {
    iconv_t cd = ::iconv_open("UTF-8", "CP437");
    for (int b = 0; b < 256; ++b) {
      std::string glyph;
      if (b < 0x20) {
        glyph = encode(control_glyphs[static_cast<std::size_t>(b)]);
      } else if (b == 0x7F) {
        glyph = encode(house_glyph);
      } else if (b < 0x80) {
        glyph.assign(1, static_cast<char>(b));
      } else if (cd != reinterpret_cast<iconv_t>(-1)) {
        char in = static_cast<char>(b);
        char out[8] = {};
        char* inp = &in;
        char* outp = out;
        std::size_t inleft = 1, outleft = sizeof out;
        if (::iconv(cd, &inp, &inleft, &outp, &outleft) != static_cast<std::size_t>(-1)) {
          glyph.assign(out, static_cast<std::size_t>(outp - out));
        }
      }
      if (glyph.empty()) glyph = "?";
      utf8[static_cast<std::size_t>(b)] = glyph;
      // Printable ASCII maps to itself; the graphic set only for b >= 0x80.
      if (b >= 0x80) back_bytes.emplace(glyph, static_cast<std::uint8_t>(b));
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) ::iconv_close(cd);
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

// Length of a valid UTF-8 sequence of 2 to 4 bytes at the start of s; 0 if none.
std::size_t utf8_sequence(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  std::size_t n = 0;
  if (c >= 0xC2 && c <= 0xDF)
    n = 2;
  else if (c >= 0xE0 && c <= 0xEF)
    n = 3;
  else if (c >= 0xF0 && c <= 0xF4)
    n = 4;
  if (n == 0 || s.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
  }
  if (c == 0xE0 && b(1) < 0xA0) return 0;  // overlong
  if (c == 0xF0 && b(1) < 0x90) return 0;
  return n;
}

}  // namespace

std::string_view to_utf8(std::uint8_t ch) {
  return tables().utf8[ch];
}

std::string from_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t n = utf8_sequence(text);
    if (n == 0) {
      out += text.front();
      text.remove_prefix(1);
      continue;
    }
    const auto& back = tables().back_bytes;
    const auto it = back.find(std::string(text.substr(0, n)));
    out += it != back.end() ? static_cast<char>(it->second) : '?';
    text.remove_prefix(n);
  }
  return out;
}

}  // namespace video::cp437
