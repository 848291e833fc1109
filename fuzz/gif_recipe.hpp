#pragma once
// Builds a GIF from fuzz bytes read as a recipe, so that most inputs give a
// picture that decodes, with the block layouts the cut-point choice has to
// tell apart: images whose data hold 00 21 FE or 00 3B 00, comments and
// application extensions before, between and after images, plain text,
// unknown extensions, a trailer or none, padding, and raw bytes that may
// break the structure on purpose.
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz::gif {

namespace recipe_detail {

class Recipe {
 public:
  explicit Recipe(std::string_view b) : b_(b) {}
  bool done() const { return pos_ >= b_.size(); }
  std::uint8_t byte() { return done() ? 0 : static_cast<std::uint8_t>(b_[pos_++]); }
  std::string bytes(std::size_t n) {
    std::string s(b_.substr(pos_, n));
    pos_ += s.size();
    return s;
  }

 private:
  std::string_view b_;
  std::size_t pos_ = 0;
};

// Sub-blocks of the sizes the recipe asks for (1-255 each).
inline std::string sub_blocks(Recipe& r, std::string_view data) {
  std::string out;
  while (!data.empty()) {
    std::size_t n = r.byte();
    if (n == 0 || n > data.size()) n = data.size() < 255 ? data.size() : 255;
    out += static_cast<char>(n);
    out += data.substr(0, n);
    data.remove_prefix(n);
  }
  out += '\0';
  return out;
}

// LZW data any decoder takes: literal codes only, with a clear code often
// enough that the code width never grows.
inline std::string lzw_literals(int min_size, std::string_view indices) {
  const unsigned clear = 1u << min_size;
  const unsigned width = static_cast<unsigned>(min_size) + 1;
  std::string out;
  std::uint32_t bits = 0;
  unsigned nbits = 0;
  auto put = [&](unsigned code) {
    bits |= code << nbits;
    nbits += width;
    while (nbits >= 8) {
      out += static_cast<char>(bits & 0xFF);
      bits >>= 8;
      nbits -= 8;
    }
  };
  unsigned run = 0;
  put(clear);
  for (char c : indices) {
    if (run == clear - 2) {
      put(clear);
      run = 0;
    }
    put(static_cast<unsigned char>(c) & (clear - 1));
    ++run;
  }
  put(clear + 1);
  if (nbits > 0) out += static_cast<char>(bits & 0xFF);
  return out;
}

}  // namespace recipe_detail

inline std::string build_picture(std::string_view recipe) {
  using namespace recipe_detail;
  Recipe r(recipe);
  std::string gif = r.byte() & 1 ? "GIF87a" : "GIF89a";
  const std::uint8_t screen_flags = r.byte() & 0x87;
  gif += static_cast<char>(1 + r.byte() % 16);
  gif += '\0';
  gif += static_cast<char>(1 + r.byte() % 16);
  gif += '\0';
  gif += static_cast<char>(screen_flags);
  gif += r.bytes(2);  // background, aspect
  if (screen_flags & 0x80) gif += r.bytes(3u << ((screen_flags & 7) + 1));

  while (!r.done()) {
    switch (r.byte() % 9) {
      case 0: {  // an image
        const int w = 1 + r.byte() % 8;
        const int h = 1 + r.byte() % 8;
        const std::uint8_t flags = r.byte() & 0xC7;  // local table, interlace, size
        gif += '\x2c';
        gif += r.bytes(4);  // left, top
        gif += {static_cast<char>(w), '\0', static_cast<char>(h), '\0', static_cast<char>(flags)};
        if (flags & 0x80) gif += r.bytes(3u << ((flags & 7) + 1));
        const int min_size = 2 + r.byte() % 7;
        gif += static_cast<char>(min_size);
        gif += sub_blocks(r, lzw_literals(min_size, r.bytes(static_cast<std::size_t>(w * h))));
        break;
      }
      case 1:  // a comment
        gif += "\x21\xFE";
        gif += sub_blocks(r, r.bytes(r.byte() % 40));
        break;
      case 2:  // an application extension
        gif += "\x21\xFF";
        gif += sub_blocks(r, "NETSCAPE2.0");
        gif += sub_blocks(r, r.bytes(r.byte() % 8));
        break;
      case 3:  // a graphic control extension
        gif += "\x21\xF9\x04";
        gif += r.bytes(4);
        gif += '\0';
        break;
      case 4:  // plain text
        gif += std::string("\x21\x01\x0c", 3) + r.bytes(12);
        gif += sub_blocks(r, r.bytes(r.byte() % 20));
        break;
      case 5:  // an extension of a label no viewer knows
        gif += '\x21';
        gif += static_cast<char>(r.byte());
        gif += sub_blocks(r, r.bytes(r.byte() % 10));
        break;
      case 6:  // the trailer, then padding (zeros, ^Z or anything)
        gif += ';';
        gif += r.bytes(r.byte() % 32);
        return gif;
      case 7:  // the bytes the scans look for, loose between blocks
        gif += r.byte() & 1 ? std::string("\x00\x21\xFE", 3) : std::string("\x00\x3B\x00", 3);
        break;
      default:  // raw bytes
        gif += r.bytes(r.byte() % 6);
        break;
    }
  }
  return gif;  // no trailer
}

}  // namespace fuzz::gif
