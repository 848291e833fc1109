#include "zip_tail.hpp"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "common/little_endian.hpp"

namespace pkzip {

namespace {

constexpr std::uint32_t sig_central = 0x02014b50;
constexpr std::uint32_t sig_local = 0x04034b50;
constexpr std::uint32_t sig_end = 0x06054b50;
constexpr std::uint32_t sig_end64 = 0x06064b50;
constexpr std::uint32_t sig_locator64 = 0x07064b50;
constexpr std::size_t end_size = 22;
constexpr std::size_t locator64_size = 20;
constexpr std::size_t end64_size = 56;
constexpr std::size_t max_comment = 0xFFFF;
constexpr std::uint32_t max32 = 0xFFFFFFFF;
// A central directory larger than this is not one we edit in memory.
constexpr std::uint64_t max_directory = 1ull << 30;

using little_endian::get;
using little_endian::put;

bool read_exact(const dos::TailFile& file, std::uint64_t offset, std::size_t n, std::string& out) {
  out.assign(n, '\0');
  return file.read_at(static_cast<std::int64_t>(offset), out.data(), n) == static_cast<long>(n);
}

bool same_name(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    return up(x) == up(y);
  });
}

// Walks the central directory; false when it is not what the end record
// says it is.
bool parse_directory(std::string_view cd, std::uint64_t count, std::uint64_t cd_offset,
                     std::vector<CentralEntry>& entries) {
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (cd.size() - at < 46 || get(cd, at, 4) != sig_central) return false;
    const std::size_t name_len = get(cd, at + 28, 2);
    const std::size_t extra_len = get(cd, at + 30, 2);
    const std::size_t comment_len = get(cd, at + 32, 2);
    const std::size_t record_len = 46 + name_len + extra_len + comment_len;
    if (cd.size() - at < record_len) return false;
    // The entry's disk number is not checked: the end record says the
    // archive is one file, and unzip reads such entries from it.
    CentralEntry e;
    e.crc = static_cast<std::uint32_t>(get(cd, at + 16, 4));
    e.compressed_size = get(cd, at + 20, 4);
    e.size = get(cd, at + 24, 4);
    e.local_offset = get(cd, at + 42, 4);
    e.name.assign(cd.substr(at + 46, name_len));
    // The zip64 extra field holds, in this order, those of the values
    // that did not fit.
    std::size_t x = at + 46 + name_len;
    const std::size_t x_end = x + extra_len;
    while (x + 4 <= x_end) {
      const std::size_t id = get(cd, x, 2);
      const std::size_t len = get(cd, x + 2, 2);
      // unzip and zip read past an extra field that overruns its record's
      // extra bytes; only the zip64 field matters here.
      if (x + 4 + len > x_end) break;
      if (id == 0x0001) {
        std::size_t v = x + 4;
        const std::size_t v_end = v + len;
        auto take = [&](std::uint64_t& field) {
          if (field != max32) return true;
          if (v + 8 > v_end) return false;
          field = get(cd, v, 8);
          v += 8;
          return true;
        };
        if (!take(e.size) || !take(e.compressed_size) || !take(e.local_offset)) return false;
      }
      x += 4 + len;
    }
    if (e.local_offset >= cd_offset) return false;
    e.record.assign(cd.substr(at, record_len));
    entries.push_back(std::move(e));
    at += record_len;
  }
  return at == cd.size();
}

// The end records for a directory of `count` entries, `cd_size` bytes at
// `cd_offset`; zip64 records when the values need them or the archive had
// them.
std::string end_records(std::uint64_t cd_offset, std::uint64_t cd_size, std::uint64_t count,
                        bool zip64, std::string_view comment) {
  zip64 = zip64 || count >= 0xFFFF || cd_offset >= max32 || cd_size >= max32;
  std::string b;
  if (zip64) {
    const std::uint64_t end64_offset = cd_offset + cd_size;
    put(b, sig_end64, 4);
    put(b, end64_size - 12, 8);
    put(b, 0x031E, 2);  // made by: Unix, 3.0
    put(b, 45, 2);      // needed: zip64
    put(b, 0, 4);
    put(b, 0, 4);
    put(b, count, 8);
    put(b, count, 8);
    put(b, cd_size, 8);
    put(b, cd_offset, 8);
    put(b, sig_locator64, 4);
    put(b, 0, 4);
    put(b, end64_offset, 8);
    put(b, 1, 4);
  }
  put(b, sig_end, 4);
  put(b, 0, 2);
  put(b, 0, 2);
  put(b, std::min<std::uint64_t>(count, 0xFFFF), 2);
  put(b, std::min<std::uint64_t>(count, 0xFFFF), 2);
  put(b, zip64 && cd_size >= max32 ? max32 : cd_size, 4);
  put(b, zip64 && cd_offset >= max32 ? max32 : cd_offset, 4);
  put(b, comment.size(), 2);
  b.append(comment);
  return b;
}

// Raw deflate of the whole buffer; nothing when it does not make it smaller.
std::optional<std::string> deflated(std::string_view data) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return std::nullopt;
  }
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END || out.size() >= data.size()) return std::nullopt;
  return out;
}

}  // namespace

std::uint32_t crc32_of(std::string_view data) {
  uLong crc = crc32(0L, Z_NULL, 0);
  std::size_t at = 0;
  while (at < data.size()) {
    const std::size_t n = std::min<std::size_t>(data.size() - at, 1u << 30);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data() + at), static_cast<uInt>(n));
    at += n;
  }
  return static_cast<std::uint32_t>(crc);
}

namespace {

// The zip64 end record a locator just before `eocd_offset` points at, when
// the locator and the record agree with each other and with the file.
struct End64 {
  std::uint64_t offset = 0;
  std::uint64_t count = 0;
  std::uint64_t cd_size = 0;
  std::uint64_t cd_offset = 0;
  bool other_disks = false;
};

std::optional<End64> zip64_records(const dos::TailFile& file, std::uint64_t eocd_offset,
                                   bool* io_error) {
  if (eocd_offset < locator64_size + end64_size) return std::nullopt;
  const std::uint64_t locator_offset = eocd_offset - locator64_size;
  std::string loc;
  if (!read_exact(file, locator_offset, locator64_size, loc)) {
    *io_error = true;
    return std::nullopt;
  }
  if (get(loc, 0, 4) != sig_locator64) return std::nullopt;
  End64 e;
  e.offset = get(loc, 8, 8);
  if (e.offset > locator_offset - end64_size) return std::nullopt;
  std::string rec;
  if (!read_exact(file, e.offset, end64_size, rec)) {
    *io_error = true;
    return std::nullopt;
  }
  if (get(rec, 0, 4) != sig_end64 || e.offset + 12 + get(rec, 4, 8) != locator_offset) {
    return std::nullopt;
  }
  e.other_disks = get(loc, 4, 4) != 0 || get(loc, 16, 4) > 1 || get(rec, 16, 4) != 0 ||
                  get(rec, 20, 4) != 0 || get(rec, 24, 8) != get(rec, 32, 8);
  e.count = get(rec, 32, 8);
  e.cd_size = get(rec, 40, 8);
  e.cd_offset = get(rec, 48, 8);
  return e;
}

constexpr std::size_t ambiguous_end = std::string::npos - 1;

// Where the end record is: the last signature whose comment reaches
// exactly to the end of the file, else (bytes appended after the
// archive) the last one whose record fits in the file. ambiguous_end when
// that record lies inside the comment of an earlier one that also
// reaches the end: a forged record there would hide the real directory.
std::size_t find_end_record(std::string_view last) {
  std::size_t exact = std::string::npos;
  std::size_t fitting = std::string::npos;
  for (std::size_t at = last.size() - end_size + 1; at-- > 0;) {
    if (get(last, at, 4) != sig_end) continue;
    const std::size_t end = at + end_size + get(last, at + 20, 2);
    if (end == last.size()) {
      if (exact != std::string::npos) return ambiguous_end;
      exact = at;
    }
    if (end < last.size() && fitting == std::string::npos) fitting = at;
  }
  return exact != std::string::npos ? exact : fitting;
}

}  // namespace

std::optional<ZipTail> read_tail(const dos::TailFile& file, TailProblem* problem) {
  auto fail = [&](TailProblem p) {
    if (problem) *problem = p;
    return std::nullopt;
  };
  const std::int64_t size = file.size();
  if (size < 0) return fail(TailProblem::unreadable);
  ZipTail t;
  t.file_size = static_cast<std::uint64_t>(size);
  if (t.file_size < end_size) return fail(TailProblem::not_zip);

  const std::size_t window =
      static_cast<std::size_t>(std::min<std::uint64_t>(t.file_size, end_size + max_comment));
  std::string last;
  if (!read_exact(file, t.file_size - window, window, last)) return fail(TailProblem::unreadable);
  const std::size_t found = find_end_record(last);
  if (found == std::string::npos) return fail(TailProblem::not_zip);
  if (found == ambiguous_end) return fail(TailProblem::ambiguous);
  t.eocd_offset = t.file_size - window + found;
  t.eocd = last.substr(found, end_size);
  t.comment = last.substr(found + end_size, get(last, found + 20, 2));
  const std::uint64_t disk = get(t.eocd, 4, 2);
  const std::uint64_t cd_disk = get(t.eocd, 6, 2);
  const std::uint64_t disk_count = get(t.eocd, 8, 2);
  std::uint64_t count = get(t.eocd, 10, 2);
  t.cd_size = get(t.eocd, 12, 4);
  t.cd_offset = get(t.eocd, 16, 4);
  t.end_records_offset = t.eocd_offset;

  // The zip64 records count only when the end record needs them (a field
  // at its limit) or when they agree with it; otherwise the bytes before
  // the end record are the directory's own (a name that happens to end
  // in a locator's signature).
  const bool needs64 = disk == 0xFFFF || cd_disk == 0xFFFF || disk_count == 0xFFFF ||
                       count == 0xFFFF || t.cd_size == max32 || t.cd_offset == max32;
  bool io_error = false;
  const std::optional<End64> end64 = zip64_records(file, t.eocd_offset, &io_error);
  if (io_error) return fail(TailProblem::unreadable);
  // Without zip64 records a field at its limit holds its own value (an
  // archive of exactly 65,535 entries); the directory checks below decide.
  if (needs64 && end64) {
    if (end64->other_disks) return fail(TailProblem::spanned);
    t.zip64 = true;
    count = end64->count;
    t.cd_size = end64->cd_size;
    t.cd_offset = end64->cd_offset;
    t.end_records_offset = end64->offset;
  } else {
    if (disk != 0 || cd_disk != 0) return fail(TailProblem::spanned);
    // The ordinary end record is believed when its directory ends right
    // where it begins; zip64 records nobody needed may stand between.
    if (t.cd_offset + t.cd_size != t.eocd_offset && end64 && !end64->other_disks &&
        end64->count == count && end64->cd_size == t.cd_size && end64->cd_offset == t.cd_offset &&
        t.cd_offset + t.cd_size == end64->offset) {
      t.zip64 = true;
      t.end_records_offset = end64->offset;
    }
  }
  // A directory that does not end where the end records begin belongs to
  // an archive with a prefix its offsets do not count, or a damaged one.
  if (t.cd_offset > t.end_records_offset || t.cd_offset + t.cd_size != t.end_records_offset ||
      t.cd_size > max_directory || count > t.cd_size / 46) {
    return fail(TailProblem::inconsistent);
  }
  std::string cd;
  if (!read_exact(file, t.cd_offset, static_cast<std::size_t>(t.cd_size), cd)) {
    return fail(TailProblem::unreadable);
  }
  if (!parse_directory(cd, count, t.cd_offset, t.entries)) return fail(TailProblem::inconsistent);
  if (problem) *problem = TailProblem::none;
  return t;
}

std::string tail_with_comment(const ZipTail& tail, std::string_view comment) {
  std::string b = tail.eocd;
  b[20] = static_cast<char>(comment.size() & 0xFF);
  b[21] = static_cast<char>(comment.size() >> 8 & 0xFF);
  b.append(comment);
  return b;
}

bool holds_same_member(const ZipTail& tail, std::string_view name, std::string_view data) {
  const CentralEntry* match = nullptr;
  for (const CentralEntry& e : tail.entries) {
    if (!same_name(e.name, name)) continue;
    if (match) return false;
    match = &e;
  }
  return match && match->size == data.size() && match->crc == crc32_of(data);
}

TailEdit tail_with_member(const ZipTail& tail, const NewMember& m) {
  // Members of the same name leave the directory. When the last members
  // in the archive are among them, the new one is written over them.
  std::vector<const CentralEntry*> kept;
  std::uint64_t write_at = tail.cd_offset;
  std::vector<const CentralEntry*> by_offset;
  for (const CentralEntry& e : tail.entries) {
    by_offset.push_back(&e);
    if (!same_name(e.name, m.name)) kept.push_back(&e);
  }
  std::sort(by_offset.begin(), by_offset.end(),
            [](auto* a, auto* b) { return a->local_offset < b->local_offset; });
  while (!by_offset.empty() && same_name(by_offset.back()->name, m.name)) {
    write_at = by_offset.back()->local_offset;
    by_offset.pop_back();
  }

  const std::uint32_t crc = crc32_of(m.data);
  const std::optional<std::string> packed = deflated(m.data);
  const std::uint16_t method = packed ? 8 : 0;
  const std::string_view stored = packed ? std::string_view(*packed) : std::string_view(m.data);
  const std::uint16_t needed = method == 8 ? 20 : 10;
  const bool utf8 = std::any_of(m.name.begin(), m.name.end(),
                                [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  const std::uint16_t flags = utf8 ? 0x0800 : 0;

  TailEdit edit;
  edit.offset = write_at;
  std::string& b = edit.bytes;
  put(b, sig_local, 4);
  put(b, needed, 2);
  put(b, flags, 2);
  put(b, method, 2);
  put(b, m.dos_time, 2);
  put(b, m.dos_date, 2);
  put(b, crc, 4);
  put(b, stored.size(), 4);
  put(b, m.data.size(), 4);
  put(b, m.name.size(), 2);
  put(b, 0, 2);
  b.append(m.name);
  b.append(stored);

  const std::uint64_t cd_offset = write_at + b.size();
  std::string central;
  for (const CentralEntry* e : kept) central.append(e->record);
  const bool far = write_at >= max32;
  put(central, sig_central, 4);
  put(central, 0x031E, 2);  // made by: Unix, 3.0
  put(central, far ? 45 : needed, 2);
  put(central, flags, 2);
  put(central, method, 2);
  put(central, m.dos_time, 2);
  put(central, m.dos_date, 2);
  put(central, crc, 4);
  put(central, stored.size(), 4);
  put(central, m.data.size(), 4);
  put(central, m.name.size(), 2);
  put(central, far ? 12 : 0, 2);
  put(central, 0, 2);
  put(central, 0, 2);
  put(central, 0, 2);
  put(central, static_cast<std::uint64_t>(m.mode) << 16, 4);
  put(central, far ? max32 : write_at, 4);
  central.append(m.name);
  if (far) {
    put(central, 0x0001, 2);
    put(central, 8, 2);
    put(central, write_at, 8);
  }
  b.append(central);
  b.append(end_records(cd_offset, central.size(), kept.size() + 1, tail.zip64, tail.comment));
  return edit;
}

}  // namespace pkzip
