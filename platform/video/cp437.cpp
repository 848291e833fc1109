#include "platform/video/cp437.hpp"

#include <algorithm>
#include <array>

namespace video::cp437 {

namespace {

// Code points of every CP437 byte, fixed here so that the screen does not
// depend on iconv's modules being installed (a test checks the upper half
// against iconv's CP437). 0x00-0x1F and 0x7F are the glyphs the PC's
// character generator showed (0x00 as a blank), so that no cell can put a
// control code on the terminal.
constexpr std::array<char16_t, 256> code_points = [] {
  constexpr char16_t low[32] = {
      0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0x00
      0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 0x08
      0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 0x10
      0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 0x18
  };
  constexpr char16_t high[128] = {
      0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
      0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 0x88
      0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
      0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 0x98
      0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
      0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 0xA8
      0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
      0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 0xB8
      0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
      0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 0xC8
      0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
      0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 0xD8
      0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
      0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 0xE8
      0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
      0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 0xF8
  };
  std::array<char16_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    t[b] = b < 0x20    ? low[b]
           : b == 0x7F ? char16_t{0x2302}
           : b < 0x80  ? char16_t(b)
                       : high[b - 0x80];
  }
  return t;
}();

struct Glyph {
  char bytes[3] = {};
  std::uint8_t size = 0;
};

constexpr Glyph encode(char16_t cp) {
  Glyph g;
  if (cp < 0x80) {
    g.bytes[0] = static_cast<char>(cp);
    g.size = 1;
  } else if (cp < 0x800) {
    g.bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
    g.bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
    g.size = 2;
  } else {
    g.bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
    g.bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    g.bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
    g.size = 3;
  }
  return g;
}

constexpr std::array<Glyph, 256> glyphs = [] {
  std::array<Glyph, 256> t{};
  for (std::size_t b = 0; b < 256; ++b) t[b] = encode(code_points[b]);
  return t;
}();

// The graphic half sorted by code point, for the way back from text.
struct Back {
  char16_t code_point;
  std::uint8_t byte;
};
constexpr std::array<Back, 128> back_table = [] {
  std::array<Back, 128> t{};
  for (std::size_t i = 0; i < 128; ++i) {
    t[i] = Back{code_points[0x80 + i], static_cast<std::uint8_t>(0x80 + i)};
  }
  std::sort(t.begin(), t.end(), [](Back a, Back b) { return a.code_point < b.code_point; });
  return t;
}();

// Code point of a valid UTF-8 sequence of 2 to 4 bytes at the start of s,
// with its length; length 0 if there is none.
std::size_t utf8_sequence(std::string_view s, char32_t& cp) {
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
  cp = c & (0xFF >> (n + 1));
  for (std::size_t i = 1; i < n; ++i) cp = (cp << 6) | (b(i) & 0x3F);
  return n;
}

}  // namespace

std::string_view to_utf8(std::uint8_t ch) {
  const Glyph& g = glyphs[ch];
  return std::string_view(g.bytes, g.size);
}

std::string from_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    char32_t cp = 0;
    const std::size_t n = utf8_sequence(text, cp);
    if (n == 0) {
      out += text.front();
      text.remove_prefix(1);
      continue;
    }
    const auto it = std::lower_bound(back_table.begin(), back_table.end(), cp,
                                     [](Back b, char32_t v) { return b.code_point < v; });
    out += it != back_table.end() && it->code_point == cp ? static_cast<char>(it->byte) : '?';
    text.remove_prefix(n);
  }
  return out;
}

}  // namespace video::cp437
