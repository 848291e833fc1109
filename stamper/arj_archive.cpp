/*
 * Reads an ARJ archive through a ReadAt callback, one header block at a time, and builds the
 * replacement blocks for a stamped copy. Reader checks each block in turn: the 2-byte id and
 * length, the basic header against its CRC-32, the name and comment split out, then the extended
 * headers up to their zero length. Reader's first reason for refusing is the one that is kept.
 * read_layout walks the main header and then each member, skipping its data by the size stored in
 * the header, until it reaches the end marker, which must close the file. main_block and
 * stored_member_block write headers in that same shape with fresh CRCs, so the member bytes
 * between them can be copied unchanged.
 */
#include "stamper/arj_archive.hpp"

#include <zlib.h>

#include <ctime>

#include "common/little_endian.hpp"

namespace stamper::arj {

namespace {

constexpr std::size_t max_basic = 2600;  // arj's "Bad header" above this
// The fixed part of a basic header is at least this long; stored_member_block writes exactly 30
// bytes of fixed fields (8 single bytes, 4 words of 4, 3 of 2).
constexpr std::size_t min_fixed = 30;
constexpr int known_version = 11;  // the highest "minimum version" arj 3.10 extracts

// Main-header flags.
constexpr unsigned main_garbled = 0x01, main_ansi_or_secured = 0x02, main_volume = 0x04,
                   main_protected = 0x08, main_secured = 0x40;
// Member flags.
constexpr unsigned member_garbled = 0x01, member_volume = 0x04, member_extfile = 0x08;

// Hosts 2 and 8 keep header times as Unix seconds; main_block writes DOS local time for every
// other host.
constexpr unsigned host_unix = 2, host_next = 8, host_win95 = 10, host_win32 = 11;

using little_endian::get;
using little_endian::put;

// Overwrites n bytes at `at`, low byte first; b must already hold at least at+n bytes.
void put_at(std::string& b, std::size_t at, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
}

// The zlib CRC-32 that ARJ stores after each basic and extended header, and for a member's data.
std::uint32_t crc_of(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Packs local time as DOS date and time: years since 1980 from bit 25, month from 21, day from 16,
// hour from 11, minute from 5, and seconds halved. For example, 14:30:20 gives 14<<11 | 30<<5 |
// 10.
std::uint32_t dos_time(std::int64_t t) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  ::localtime_r(&tt, &tm);
  // The year field cannot go below 1980, so earlier times are clamped.
  if (tm.tm_year < 80) return (1u << 21) | (1u << 16);  // 1980-01-01
  auto field = [](int v) { return static_cast<std::uint32_t>(v); };
  return field(tm.tm_year - 80) << 25 | field(tm.tm_mon + 1) << 21 | field(tm.tm_mday) << 16 |
         field(tm.tm_hour) << 11 | field(tm.tm_min) << 5 | field(tm.tm_sec / 2);
}

// A header block read at `at`: its basic header, the extended headers
// after it (with their 00 00) and where the block's header ends.
struct Block {
  std::string basic;  // empty: the end marker
  std::string extensions;
  // Just past the extended headers' closing 00 00, which is where a member's data or the next
  // block starts.
  std::int64_t after = 0;
  std::string name;
  std::string comment;
};

// Every read is checked against size_ before read_ is called, so a length taken from a header can
// never ask for bytes beyond the file.
class Reader {
 public:
  Reader(const ReadAt& read, std::int64_t size) : read_(read), size_(size) {}

  Refusal why = Refusal::none;

  bool bytes(std::int64_t at, std::size_t n, std::string& out) {
    // Testing size_-at as unsigned avoids the overflow that at+n could give.
    if (at < 0 || at > size_ || static_cast<std::uint64_t>(size_ - at) < n) {
      return refuse(Refusal::damaged);  // runs past the end
    }
    out.assign(n, '\0');
    // A read that returns -1 makes the archive unreadable; a short read makes it damaged.
    const long got = n == 0 ? 0 : read_(at, out.data(), n);
    if (got < 0) return refuse(Refusal::unreadable);
    if (static_cast<std::size_t>(got) != n) return refuse(Refusal::damaged);
    return true;
  }

  // Only the first refusal is recorded, so a later one caused by the same fault cannot hide it.
  bool refuse(Refusal r) {
    if (why == Refusal::none) why = r;
    return false;
  }

  // The block at `at`; `first` for the main header, where a wrong id
  // means no ARJ archive at all.
  std::optional<Block> block(std::int64_t at, bool first) {
    std::string head;
    if (!bytes(at, 4, head)) return std::nullopt;
    // The 2-byte header id, stored on disk as 60 EA.
    if (get(head, 0, 2) != 0xEA60) {
      refuse(first ? Refusal::not_arj : Refusal::damaged);
      return std::nullopt;
    }
    Block b;
    const std::size_t n = get(head, 2, 2);
    // A zero length is the end marker. Its empty basic tells read_layout to stop, but at the front
    // it means no archive at all.
    if (n == 0) {
      if (first) refuse(Refusal::not_arj);
      b.after = at + 4;
      return first ? std::nullopt : std::optional<Block>(b);
    }
    if (n > max_basic) {
      refuse(first ? Refusal::not_arj : Refusal::damaged);
      return std::nullopt;
    }
    std::string crc;
    // The basic header's 4-byte CRC comes straight after its n bytes.
    if (!bytes(at + 4, n, b.basic) || !bytes(at + 4 + n, 4, crc)) return std::nullopt;
    if (crc_of(b.basic) != get(crc, 0, 4)) {
      refuse(Refusal::damaged);
      return std::nullopt;
    }
    const std::size_t fixed = static_cast<unsigned char>(b.basic[0]);
    // The fixed part must leave room after it for the name and the comment NULs.
    if (fixed < min_fixed || fixed >= n) {
      refuse(first ? Refusal::not_arj : Refusal::damaged);
      return std::nullopt;
    }
    // Name, NUL, comment, NUL: exactly the rest of the basic header.
    const std::size_t name_end = b.basic.find('\0', fixed);
    const std::size_t comment_end =
        name_end == std::string::npos ? name_end : b.basic.find('\0', name_end + 1);
    // For example, with n=40 and a name at 30..34, the NULs fall at 35 and 36. Then comment_end is
    // 36, not 39, and the block is damaged. A missing NUL gives npos and is refused the same way.
    if (comment_end != n - 1) {
      refuse(Refusal::damaged);
      return std::nullopt;
    }
    b.name = b.basic.substr(fixed, name_end - fixed);
    b.comment = b.basic.substr(name_end + 1, comment_end - name_end - 1);
    // The extended headers start after the id and length (4 bytes), the basic header (n) and its
    // CRC (4).
    std::int64_t x = at + 4 + static_cast<std::int64_t>(n) + 4;
    for (;;) {
      std::string len;
      if (!bytes(x, 2, len)) return std::nullopt;
      // Raw bytes, lengths included, are kept so that main_block can copy them unchanged.
      b.extensions += len;
      x += 2;
      const std::size_t e = get(len, 0, 2);
      if (e == 0) break;
      std::string ext, ext_crc;
      if (!bytes(x, e, ext) || !bytes(x + static_cast<std::int64_t>(e), 4, ext_crc)) {
        return std::nullopt;
      }
      if (crc_of(ext) != get(ext_crc, 0, 4)) {
        refuse(Refusal::damaged);
        return std::nullopt;
      }
      b.extensions += ext + ext_crc;
      x += static_cast<std::int64_t>(e) + 4;
    }
    b.after = x;
    return b;
  }

 private:
  const ReadAt& read_;
  std::int64_t size_;
};

// The fields read here are all within the first 31 bytes, which block() guarantees are present;
// h[6] is the main header's file type, which must be 2.
bool main_header_supported(std::string_view h) {
  const unsigned min_version = static_cast<unsigned char>(h[2]);
  const unsigned host = static_cast<unsigned char>(h[3]);
  const unsigned flags = static_cast<unsigned char>(h[4]);
  const unsigned fixed = static_cast<unsigned char>(h[0]);
  if (min_version > known_version || h[6] != 2) return false;
  if (flags & (main_garbled | main_volume | main_protected | main_secured)) return false;
  // 0x02 is an ANSI code page on Windows hosts, old ARJ-SECURITY elsewhere.
  if ((flags & main_ansi_or_secured) && host != host_win95 && host != host_win32) return false;
  if (get(h, 16, 4) != 0 || get(h, 20, 4) != 0) return false;  // security envelope
  if (h[28] != 0 || h[29] != 0) return false;                  // password, chapters
  if (fixed >= 34 && h[30] != 0) return false;                 // protection data
  return true;
}

bool member_header_supported(std::string_view h) {
  const unsigned min_version = static_cast<unsigned char>(h[2]);
  const unsigned flags = static_cast<unsigned char>(h[4]);
  const unsigned method = static_cast<unsigned char>(h[5]);
  const unsigned type = static_cast<unsigned char>(h[6]);
  // Only methods 0 to 4 are taken; type 2 belongs to the main header.
  if (min_version > known_version || method > 4) return false;
  if (type == 2 || type == 5 || type > 6) return false;
  if (flags & (member_garbled | member_volume | member_extfile)) return false;
  if (h[28] != 0 || h[29] != 0) return false;  // chapters
  return true;
}

}  // namespace

std::optional<Layout> read_layout(const ReadAt& read, std::int64_t size, Refusal* why) {
  Reader r(read, size);
  // Reports Reader's own reason when it recorded one, and otherwise the caller's fallback.
  auto refused = [&](Refusal fallback) -> std::optional<Layout> {
    if (why) *why = r.why == Refusal::none ? fallback : r.why;
    return std::nullopt;
  };
  const std::optional<Block> main = r.block(0, true);
  if (!main) return refused(Refusal::not_arj);
  if (!main_header_supported(main->basic)) return refused(Refusal::unsupported);
  Layout layout;
  const std::size_t fixed = static_cast<unsigned char>(main->basic[0]);
  layout.main_fixed = main->basic.substr(0, fixed);
  layout.archive_name = main->name;
  layout.comment = main->comment;
  layout.main_extensions = main->extensions;
  std::int64_t at = main->after;
  for (;;) {
    const std::optional<Block> b = r.block(at, false);
    if (!b) return refused(Refusal::damaged);
    if (b->basic.empty()) {
      // Anything after the end marker (protection data, a tail) is not ours
      // to keep or drop.
      if (b->after != size) return refused(Refusal::unsupported);
      layout.members_end = at;
      break;
    }
    if (!member_header_supported(b->basic)) return refused(Refusal::unsupported);
    // The member's compressed size at offset 12 gives the length of the data to skip.
    const std::int64_t data = get(b->basic, 12, 4);
    // Written as size - after, so a large size field cannot overflow the sum.
    if (size - b->after < data) return refused(Refusal::damaged);
    layout.members.push_back({at, b->after + data, b->name});
    at = b->after + data;
  }
  if (why) *why = Refusal::none;
  return layout;
}

// A NUL is left to arj, because the C-string comment field could not hold it.
std::optional<std::string> comment_from_file(std::string_view bytes) {
  if (bytes.find('\0') != std::string_view::npos) return std::nullopt;
  constexpr std::size_t room = 2048 - 4;
  std::string comment;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t nl = bytes.find('\n', at);
    const std::size_t end = nl == std::string_view::npos ? bytes.size() : nl + 1;
    // Only whole lines are taken. With 2000 bytes already taken, a 50-byte line reaches 2050 ≥
    // 2044, so the comment stops and that line and every line after it are dropped. A last line
    // without a newline is also taken only whole.
    if (comment.size() + (end - at) >= room) break;
    comment.append(bytes.substr(at, end - at));
    at = end;
  }
  return comment;
}

std::optional<std::string> main_block(const Layout& layout, std::string_view comment,
                                      std::int64_t now) {
  std::string basic = layout.main_fixed;
  const unsigned host = static_cast<unsigned char>(basic[3]);
  const bool unix_times = host == host_unix || host == host_next;
  // Offset 12 of the main header is its modification time, written in the host's own format.
  put_at(basic, 12, unix_times ? static_cast<std::uint32_t>(now) : dos_time(now), 4);
  basic += layout.archive_name;
  basic.push_back('\0');
  basic += comment;
  basic.push_back('\0');
  // Checked before the block is built, because arj rejects a basic header over 2600 bytes.
  if (basic.size() > max_basic) return std::nullopt;
  std::string block;
  put(block, 0xEA60, 2);
  put(block, static_cast<std::uint32_t>(basic.size()), 2);
  block += basic;
  put(block, crc_of(basic), 4);
  // The old extended headers follow the new CRC, closing 00 00 included.
  block += layout.main_extensions;
  return block;
}

std::string stored_member_block(std::string_view name, std::string_view data, std::int64_t mtime) {
  std::string basic;
  put(basic, min_fixed, 1);
  put(basic, known_version, 1);  // archiver version
  put(basic, 1, 1);              // needed to extract
  put(basic, 0, 1);              // host: DOS, so the date is DOS local time
  put(basic, 0x10, 1);           // a name without folders, as arj marks it
  put(basic, 0, 1);              // stored
  put(basic, 0, 1);              // binary file
  put(basic, 0, 1);
  put(basic, dos_time(mtime), 4);
  // The data is stored, so its compressed and original sizes are both its length.
  put(basic, static_cast<std::uint32_t>(data.size()), 4);
  put(basic, static_cast<std::uint32_t>(data.size()), 4);
  put(basic, crc_of(data), 4);
  put(basic, 0, 2);     // the name starts the path
  put(basic, 0x20, 2);  // DOS attribute: archive
  put(basic, 0, 2);     // chapters
  basic += name;
  basic.push_back('\0');
  basic.push_back('\0');  // no file comment
  std::string block;
  put(block, 0xEA60, 2);
  put(block, static_cast<std::uint32_t>(basic.size()), 2);
  block += basic;
  put(block, crc_of(basic), 4);
  put(block, 0, 2);  // no extended headers
  block += data;
  return block;
}

}  // namespace stamper::arj
