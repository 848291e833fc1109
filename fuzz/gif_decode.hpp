#pragma once
// A small strict GIF decoder of our own, the fuzzer's judge of "this picture
// decodes, to these frames". It shares nothing with the stamper's block walk
// on purpose. A picture decodes when its header, screen descriptor, colour
// tables and blocks are whole, every image's LZW data decodes (codes in
// range, the pixels fit the image), and the blocks end at a trailer or
// cleanly at the end of the file; whatever follows a trailer is ignored.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz::gif {

// What a viewer draws: the screen, and per image (or plain text block) its
// place, colours, pixels and the graphic control that applies to it.
struct Frame {
  std::string descriptor;  // image descriptor (empty for plain text)
  std::string control;     // the graphic control extension before it, if any
  std::string colours;     // the colour table in force
  std::string pixels;      // decoded colour indices, or the plain text block
  bool operator==(const Frame&) const = default;
};

struct Picture {
  std::string screen;  // width, height, flags, background, aspect
  std::vector<Frame> frames;
  bool operator==(const Picture&) const = default;
};

namespace detail {

class Reader {
 public:
  explicit Reader(std::string_view b) : b_(b) {}
  bool has(std::size_t n) const { return b_.size() - pos_ >= n; }
  bool at_end() const { return pos_ == b_.size(); }
  std::uint8_t byte() { return static_cast<std::uint8_t>(b_[pos_++]); }
  std::string take(std::size_t n) {
    std::string s(b_.substr(pos_, n));
    pos_ += n;
    return s;
  }
  // Sub-blocks up to their terminator, joined; nothing when cut short.
  std::optional<std::string> sub_blocks() {
    std::string data;
    for (;;) {
      if (!has(1)) return std::nullopt;
      const std::size_t n = byte();
      if (n == 0) return data;
      if (!has(n)) return std::nullopt;
      data += take(n);
    }
  }

 private:
  std::string_view b_;
  std::size_t pos_ = 0;
};

inline std::size_t table_bytes(std::uint8_t flags) {
  return 3u << ((flags & 7) + 1);
}

// LZW as GIF uses it: variable code width from min_size + 1 up to 12 bits,
// clear and end codes, no new entries once the table is full.
inline std::optional<std::string> lzw_decode(int min_size, std::string_view data,
                                             std::size_t max_pixels) {
  if (min_size < 2 || min_size > 8) return std::nullopt;
  const int clear = 1 << min_size;
  const int end = clear + 1;
  std::vector<std::string> table;
  auto reset = [&] {
    table.assign(static_cast<std::size_t>(clear + 2), std::string());
    for (int i = 0; i < clear; ++i) table[static_cast<std::size_t>(i)] = std::string(1, char(i));
  };
  reset();
  int width = min_size + 1;
  std::string out;
  std::optional<std::string> prev;
  std::uint32_t bits = 0;
  int nbits = 0;
  std::size_t pos = 0;
  for (;;) {
    while (nbits < width && pos < data.size()) {
      bits |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(data[pos++])) << nbits;
      nbits += 8;
    }
    if (nbits < width) return out;  // data ran out before the end code
    const int code = static_cast<int>(bits & ((1u << width) - 1));
    bits >>= width;
    nbits -= width;
    if (code == clear) {
      reset();
      width = min_size + 1;
      prev.reset();
      continue;
    }
    if (code == end) return out;
    std::string entry;
    if (code < static_cast<int>(table.size())) {
      entry = table[static_cast<std::size_t>(code)];
      if (entry.empty()) return std::nullopt;  // the clear/end slots
      if (prev && table.size() < 4096) table.push_back(*prev + entry[0]);
    } else if (code == static_cast<int>(table.size()) && prev && table.size() < 4096) {
      entry = *prev + (*prev)[0];
      table.push_back(entry);
    } else {
      return std::nullopt;
    }
    out += entry;
    if (out.size() > max_pixels) return std::nullopt;
    prev = entry;
    if (static_cast<int>(table.size()) == (1 << width) && width < 12) ++width;
  }
}

}  // namespace detail

inline std::optional<Picture> decode(std::string_view bytes) {
  detail::Reader r(bytes);
  if (!r.has(13)) return std::nullopt;
  const std::string header = r.take(6);
  if (header != "GIF87a" && header != "GIF89a") return std::nullopt;
  Picture pic;
  pic.screen = r.take(7);
  const auto screen_flags = static_cast<std::uint8_t>(pic.screen[4]);
  std::string global;
  if (screen_flags & 0x80) {
    if (!r.has(detail::table_bytes(screen_flags))) return std::nullopt;
    global = r.take(detail::table_bytes(screen_flags));
  }
  std::string control;
  for (;;) {
    if (r.at_end()) return pic;  // no trailer: what was whole is drawn
    const std::uint8_t kind = r.byte();
    if (kind == 0x3B) return pic;
    if (kind == 0x21) {
      if (!r.has(1)) return std::nullopt;
      const std::uint8_t label = r.byte();
      auto data = r.sub_blocks();
      if (!data) return std::nullopt;
      if (label == 0xF9) control = *data;
      if (label == 0x01) {  // plain text: drawn like an image
        pic.frames.push_back(Frame{{}, control, global, *data});
        control.clear();
      }
      continue;
    }
    if (kind != 0x2C) return std::nullopt;
    if (!r.has(9)) return std::nullopt;
    Frame f;
    f.descriptor = r.take(9);
    const auto w = static_cast<std::size_t>(std::uint8_t(f.descriptor[4]) |
                                            std::uint8_t(f.descriptor[5]) << 8);
    const auto h = static_cast<std::size_t>(std::uint8_t(f.descriptor[6]) |
                                            std::uint8_t(f.descriptor[7]) << 8);
    const auto flags = static_cast<std::uint8_t>(f.descriptor[8]);
    f.colours = global;
    if (flags & 0x80) {
      if (!r.has(detail::table_bytes(flags))) return std::nullopt;
      f.colours = r.take(detail::table_bytes(flags));
    }
    if (!r.has(1)) return std::nullopt;
    const int min_size = r.byte();
    auto data = r.sub_blocks();
    if (!data) return std::nullopt;
    auto pixels = detail::lzw_decode(min_size, *data, w * h);
    if (!pixels) return std::nullopt;
    f.pixels = *pixels;
    f.control = control;
    control.clear();
    pic.frames.push_back(f);
  }
}

}  // namespace fuzz::gif
