/*
 * Finds where a GIF's trailing comment or application extensions begin and checks the shape of GIF
 * data. plan_cut works in three steps. scan_cut_point runs byte-pattern searches: first 00 21 FE
 * or 00 21 FF from the last quarter of a large file, else the last 00 3B 00 or 00 3B 1A near the
 * end. walk_blocks then parses block by block to classify the file and find the extensions after
 * the last image. Finally choose_cut picks between the scanned candidate and the walked tail.
 * Every read goes through ByteWindow, whose at() is negative when a byte cannot be had.
 */
#include "stamper/gif_blocks.hpp"

#include <cstring>

namespace stamper::gif {

namespace {

constexpr int extension_introducer = 0x21;
constexpr int image_separator = 0x2C;
constexpr int trailer = 0x3B;
constexpr int label_plain_text = 0x01;
constexpr int label_comment = 0xFE;
constexpr int label_application = 0xFF;

// The offset of the next zero byte at or after `from`, or -1.
std::int64_t next_zero(ByteWindow& bytes, std::int64_t from) {
  while (from < bytes.size()) {
    std::size_t n = 0;
    const std::uint8_t* p = bytes.span(from, &n);
    if (p == nullptr) return -1;
    if (const void* z = std::memchr(p, 0, n)) {
      return from + (static_cast<const std::uint8_t*>(z) - p);
    }
    from += static_cast<std::int64_t>(n);
  }
  return -1;
}

// Steps through 00 <second> <third> patterns as the old scans did and
// reports each third byte that `matches` accepts; `on_match` gets the
// offset past it and says whether to go on.
template <class Matches, class OnMatch>
void pattern_scan(ByteWindow& bytes, std::int64_t from, int second, Matches matches,
                  OnMatch on_match) {
  // A negative start is clamped to zero.
  std::int64_t i = from < 0 ? 0 : from;
  for (;;) {
    i = next_zero(bytes, i);
    if (i < 0) return;
    const int b1 = bytes.at(i + 1);
    if (b1 < 0) return;
    if (b1 != second) {
      ++i;  // this byte may itself be the zero of a pattern
      continue;
    }
    const int b2 = bytes.at(i + 2);
    if (b2 < 0) return;
    // After a match the index skips all three bytes, so a zero that was the third byte of a match
    // is never tried as the start of another pattern.
    if (matches(b2) && !on_match(i + 3)) return;
    i += 3;
  }
}

// Skips data sub-blocks from `p` through their zero terminator; the offset
// after it, or nothing when the file ends first or a read fails.
std::optional<std::int64_t> skip_sub_blocks(ByteWindow& bytes, std::int64_t p) {
  for (;;) {
    // Each sub-block is its length byte plus that many data bytes; a length that runs past the end
    // is caught by the next read.
    const int len = bytes.at(p);
    if (len < 0) return std::nullopt;
    p += 1 + len;
    if (len == 0) return p;
  }
}

std::int64_t colour_table_bytes(int packed) {
  // A table is present when bit 7 is set and holds 3 * 2^(n+1) bytes, where n is the low three
  // bits: packed 0x87 gives 3 << 8 = 768.
  return (packed & 0x80) ? 3LL << ((packed & 0x07) + 1) : 0;
}

bool has_prefix(ByteWindow& bytes, std::string_view prefix) {
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // A negative at() never equals a byte, so data shorter than the prefix fails.
    if (bytes.at(static_cast<std::int64_t>(i)) != static_cast<std::uint8_t>(prefix[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::int64_t extension_scan_start(std::int64_t size) {
  // Data over 10001 bytes is scanned from three quarters in (size 20001 starts at 15000); smaller
  // data is scanned from zero.
  return size - 1 > 10000 ? ((size - 1) / 4) * 3 : 0;
}

std::optional<std::int64_t> extension_scan(ByteWindow& bytes, std::int64_t from) {
  std::optional<std::int64_t> found;
  pattern_scan(
      bytes, from, extension_introducer,
      [](int label) { return label == label_comment || label == label_application; },
      [&](std::int64_t past) {
        found = past;
        return false;  // only the first match is ever used
      });
  return found;
}

std::int64_t padding_scan_start(std::int64_t size) {
  return size < 1500 ? 0 : size - 1500;
}

std::int64_t padding_scan(ByteWindow& bytes, std::int64_t from) {
  // With no match, size + 1 is returned, so scan_cut_point yields size - 1.
  std::int64_t last = bytes.size() + 1;
  pattern_scan(
      bytes, from, trailer, [](int pad) { return pad == 0x00 || pad == 0x1A; },
      [&](std::int64_t past) {
        last = past;
        return true;  // the last match decides
      });
  return last;
}

ScanPoint scan_cut_point(ByteWindow& bytes, const std::function<void()>& before_padding) {
  const std::int64_t size = bytes.size();
  // Both scans report the offset past the third byte; subtracting 2 gives the pattern's second
  // byte, the 21 or 3B. before_padding runs only when the extension scan found nothing.
  if (auto r = extension_scan(bytes, extension_scan_start(size))) return {*r - 2, true};
  if (before_padding) before_padding();
  return {padding_scan(bytes, padding_scan_start(size)) - 2, false};
}

Walk walk_blocks(ByteWindow& bytes, std::int64_t candidate) {
  Walk w;
  w.candidate = candidate;
  const std::int64_t size = bytes.size();
  auto stop = [&](Shape shape, std::int64_t at) {
    // Every position is set to the stopping offset, and a failed read overrides the shape.
    w.shape = bytes.failed() ? Shape::unreadable : shape;
    w.end = at;
    w.tail_start = at;
    w.candidate_in_final_run = false;
    w.final_run_start = at;
    return w;
  };

  if (!has_prefix(bytes, "GIF87a") && !has_prefix(bytes, "GIF89a")) {
    // A short file that agrees with a header so far was cut short.
    const bool agrees = size < 6 && (has_prefix(bytes, std::string_view("GIF87a", size)) ||
                                     has_prefix(bytes, std::string_view("GIF89a", size)));
    // A 4-byte "GIF8" is truncated, while an empty file or one that disagrees with both headers is
    // not a GIF.
    return stop(size > 0 && agrees ? Shape::truncated : Shape::not_gif, 0);
  }
  const int screen_packed = bytes.at(10);
  if (screen_packed < 0) return stop(Shape::truncated, 6);
  // The logical screen descriptor ends at offset 13, with its global table, if any, after it.
  std::int64_t pos = 13 + colour_table_bytes(screen_packed);
  if (pos > size) return stop(Shape::truncated, 13);

  std::optional<std::int64_t> tail;       // first comment/application block after the last image
  std::optional<std::int64_t> run_start;  // start of the current run of them
  bool candidate_in_run = false;
  for (;;) {
    // Reaching the end exactly without a 3B counts as unterminated, which usable() still accepts.
    if (pos == size) {
      w.shape = Shape::unterminated;
      break;
    }
    const int b = bytes.at(pos);
    if (b < 0) return stop(Shape::truncated, pos);
    if (b == trailer) {
      w.shape = Shape::complete;
      break;
    }
    if (b == extension_introducer) {
      const int label = bytes.at(pos + 1);
      if (label < 0) return stop(Shape::truncated, pos);
      const auto next = skip_sub_blocks(bytes, pos + 2);
      if (!next) return stop(Shape::truncated, pos);
      // Comment and application blocks open or extend the current run and set the tail when none
      // is set; any other extension breaks the run.
      if (label == label_comment || label == label_application) {
        if (!tail) tail = pos;
        if (!run_start) {
          run_start = pos;
          candidate_in_run = false;
        }
        if (pos == candidate) candidate_in_run = true;
      } else {
        run_start.reset();
        candidate_in_run = false;
        // Plain text is drawn like an image: what precedes it is kept.
        if (label == label_plain_text) tail.reset();
      }
      pos = *next;
      continue;
    }
    if (b == image_separator) {
      const int packed = bytes.at(pos + 9);
      if (packed < 0) return stop(Shape::truncated, pos);
      // The descriptor's packed byte is at +9, and the local table starts after its 10 bytes; the
      // code-size byte follows, then the image sub-blocks.
      const std::int64_t code_size_at = pos + 10 + colour_table_bytes(packed);
      if (bytes.at(code_size_at) < 0) return stop(Shape::truncated, pos);
      const auto next = skip_sub_blocks(bytes, code_size_at + 1);
      if (!next) return stop(Shape::truncated, pos);
      ++w.images;
      // An image clears the tail and the run, so only blocks after the last image count.
      tail.reset();
      run_start.reset();
      candidate_in_run = false;
      pos = *next;
      continue;
    }
    // Any other byte where a block should begin is bad_block.
    return stop(Shape::bad_block, pos);
  }
  if (bytes.failed()) return stop(Shape::unreadable, pos);
  w.end = pos;
  // With no tail, both start points fall on the trailer, or on the end when there is no trailer.
  w.tail_start = tail.value_or(pos);
  w.candidate_in_final_run = candidate_in_run;
  w.final_run_start = run_start.value_or(pos);
  return w;
}

bool usable(const Walk& walk) {
  return walk.shape == Shape::complete || walk.shape == Shape::unterminated;
}

Cut choose_cut(const Walk& walk) {
  // When the final run ends before the trailer, the cut is at the tail, flagged only if the
  // candidate is that tail. Otherwise the candidate wins when it sits on a complete file's trailer
  // or inside the final run, and else the cut is the tail, unflagged.
  if (walk.final_run_start < walk.end) {
    return {walk.tail_start, walk.candidate_in_final_run && walk.candidate == walk.tail_start};
  }
  const bool at_trailer = walk.shape == Shape::complete && walk.candidate == walk.end;
  if (at_trailer || walk.candidate_in_final_run) return {walk.candidate, true};
  return {walk.tail_start, false};
}

Plan plan_cut(ByteWindow& bytes, const std::function<void()>& before_padding) {
  Plan plan;
  plan.scan = scan_cut_point(bytes, before_padding);
  plan.walk = walk_blocks(bytes, plan.scan.k);
  plan.cut = choose_cut(plan.walk);
  return plan;
}

bool is_extension_blocks(std::string_view text) {
  // Wraps the string in a ByteWindow so that skip_sub_blocks serves for in-memory text.
  ByteWindow bytes(static_cast<std::int64_t>(text.size()),
                   [text](std::int64_t offset, std::uint8_t* buf, std::size_t n) {
                     std::memcpy(buf, text.data() + offset, n);
                     return static_cast<long>(n);
                   });
  std::int64_t pos = 0;
  // Every block must start with 21 and finish with its zero sub-block inside the text; empty text
  // gives true.
  while (pos < bytes.size()) {
    if (bytes.at(pos) != extension_introducer || bytes.at(pos + 1) < 0) return false;
    const auto next = skip_sub_blocks(bytes, pos + 2);
    if (!next || *next > bytes.size()) return false;
    pos = *next;
  }
  return true;
}

bool needs_version_raise(ByteWindow& bytes) {
  // Only a GIF87a header asks for the raise; GIF89a or any other header does not.
  return has_prefix(bytes, "GIF87a");
}

}  // namespace stamper::gif
