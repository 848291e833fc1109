#pragma once
// The GIF picture as blocks, and where its tail may be replaced.
//
// Two readings of the same bytes meet here. The byte-pattern scans find
// the cut point K the stamper has always used (the first 00 21 FE/FF in
// the scanned range, else the last 00 3B 00/1A near the end, else the last
// byte). Patterns can stand inside image data or at the start of a small
// animation, so the block walk checks K against the picture's structure
// (header, screen descriptor, colour tables, extensions and images skipped
// by their sub-block lengths, trailer; image data is never decoded) and a
// cut that would remove picture data is replaced by the structural one.
// Everything here reads through a ByteWindow and decides nothing else:
// no file is opened or written.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "stamper/byte_window.hpp"

namespace stamper::gif {

// The offset from which the extension scan runs: three quarters into a
// picture of 10002 bytes or more, the start of a smaller one.
std::int64_t extension_scan_start(std::int64_t size);

// The first 00 21 FE or 00 21 FF whose zero byte lies at or after `from`:
// the offset just past its label. A pattern is taken up after a zero byte
// only; after a third byte the scan goes on behind it, so 00 21 00 21 FE
// holds no match. A pattern the end cuts short is no match.
std::optional<std::int64_t> extension_scan(ByteWindow& bytes, std::int64_t from);

// The offset from which the padding scan runs: the last 1500 bytes.
std::int64_t padding_scan_start(std::int64_t size);

// The last 00 3B 00 or 00 3B 1A at or after `from`, by the same stepping:
// the offset just past its third byte; size + 1 when there is none.
std::int64_t padding_scan(ByteWindow& bytes, std::int64_t from);

// The scans' cut point K: the offset of the 21 of the first extension
// match, else of the 3B of the last padding match, else size - 1.
struct ScanPoint {
  std::int64_t k = 0;
  bool by_extension = false;  // false: the padding scan ran
};
// `before_padding` runs just before the padding scan, when it runs.
ScanPoint scan_cut_point(ByteWindow& bytes, const std::function<void()>& before_padding = {});

enum class Shape {
  complete,      // blocks up to a trailer; bytes after it are padding
  unterminated,  // blocks end cleanly at the end of the file, no trailer
  not_gif,       // no GIF87a / GIF89a header
  truncated,     // the file ends inside a block
  bad_block,     // a byte that starts no block where a block must start
  unreadable,    // a read failed
};

struct Walk {
  Shape shape = Shape::not_gif;
  // The trailer's offset (complete), the file's length (unterminated), or
  // where the walk stopped.
  std::int64_t end = 0;
  // The first comment or application extension after the last image (or
  // plain text block); `end` when none follows it.
  std::int64_t tail_start = 0;
  // The candidate starts a block, and from it to `end` there are only
  // comment and application extensions.
  bool candidate_in_final_run = false;
  // Where the run of comment and application extensions that ends at
  // `end` begins; `end` when no such run stands there.
  std::int64_t final_run_start = 0;
  std::int64_t candidate = 0;
  std::int64_t images = 0;
};

// Walks the blocks from the header on. `candidate` is the offset to test
// (the scans' K).
Walk walk_blocks(ByteWindow& bytes, std::int64_t candidate);

// Only complete and unterminated pictures are stamped; any other file is
// sent unchanged.
bool usable(const Walk& walk);

// When a run of comment and application extensions stands just before
// the end, the cut is the structural tail (the run's start, or the first
// such extension after the last image), wherever the scans' K fell: a
// picture with no image has its old comment right after a colour table,
// where no scan finds it, and restamping must give exactly one comment.
// Otherwise K is kept when removing from it loses only the old trailer
// and padding, and the cut goes to the structural tail when it would lose
// more.
struct Cut {
  std::int64_t at = 0;
  bool kept_scan_point = false;
};
Cut choose_cut(const Walk& walk);

// The whole decision for one picture.
struct Plan {
  ScanPoint scan;
  Walk walk;
  Cut cut;  // meaningful when usable(walk)
};
Plan plan_cut(ByteWindow& bytes, const std::function<void()>& before_padding = {});

// True when `bytes` are nothing but complete extension blocks (none at
// all counts): what may stand between the last block and the trailer.
bool is_extension_blocks(std::string_view bytes);

// Only a GIF87a picture has its version digit raised to 9.
bool needs_version_raise(ByteWindow& bytes);

}  // namespace stamper::gif
