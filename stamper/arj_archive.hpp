#pragma once
// An ARJ archive read with certainty, and the blocks of a stamped copy.
// The archive comment lives in the main header at the front, and a new
// member goes just before the end marker: a copy that writes a new main
// header, the member blocks as they are and the new member stamps the
// archive in one pass. Only archives whose every header is understood are
// taken (one volume, no password, no security envelope or protection
// data, no chapters, known versions, methods and file types, every header
// CRC right, nothing after the end marker); any other goes to arj.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stamper::arj {

// Reads `n` bytes at `offset`; the count read (short only at the end), -1
// on error.
using ReadAt = std::function<long(std::int64_t offset, void* buf, std::size_t n)>;

struct Member {
  std::int64_t offset = 0;  // where its block starts
  std::int64_t end = 0;     // just past its data
  std::string name;
};

struct Layout {
  std::string main_fixed;  // the main header's fixed fields
  std::string archive_name;
  std::string comment;
  std::string main_extensions;  // the main header's extended headers, with their 00 00
  std::vector<Member> members;
  std::int64_t members_end = 0;  // where the end marker starts
};

// Why an archive is left to arj.
enum class Refusal {
  none,
  unreadable,  // an I/O error
  not_arj,     // no main header at the start (an SFX stub, another format)
  damaged,     // a header CRC, a length or the end marker is wrong
  unsupported  // a volume, a password, security, protection, chapters, or
               // a version, method or file type not known
};

// The archive of `size` bytes, or nothing with the reason in *why.
std::optional<Layout> read_layout(const ReadAt& read, std::int64_t size, Refusal* why);

// The comment `arj c ARCHIVE -zFILE` takes from FILE's bytes: whole lines
// while the total stays under 2044 bytes. Nothing when FILE holds a NUL,
// whose handling is arj's own.
std::optional<std::string> comment_from_file(std::string_view bytes);

// The main header block with `comment` in place of the old one and the
// modification time `now` (Unix seconds), in the header's own time format;
// nothing when the header would grow past what arj reads.
std::optional<std::string> main_block(const Layout& layout, std::string_view comment,
                                      std::int64_t now);

// A stored member block for `data` named `name` (no folders), dated
// `mtime` (Unix seconds) as DOS local time, so that arj and 7-Zip both
// show it right.
std::string stored_member_block(std::string_view name, std::string_view data, std::int64_t mtime);

inline constexpr std::string_view end_marker{"\x60\xEA\x00\x00", 4};

}  // namespace stamper::arj
