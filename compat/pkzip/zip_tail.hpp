#pragma once
// The tail of a ZIP archive: its central directory, the zip64 end records
// when there are any, and the end record with the comment. Stamping an
// archive changes only this tail, so a 200 MB archive costs no more than
// its tail: the members before it are never read or moved.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/tail_file.hpp"

namespace pkzip {

struct CentralEntry {
  std::string name;
  std::uint32_t crc = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t size = 0;
  std::uint64_t local_offset = 0;
  std::string record;  // the whole central-directory record, as found
};

struct ZipTail {
  std::uint64_t file_size = 0;
  std::uint64_t cd_offset = 0;
  std::uint64_t cd_size = 0;
  std::uint64_t end_records_offset = 0;  // where the zip64 end record (or the end record) starts
  std::uint64_t eocd_offset = 0;
  bool zip64 = false;
  std::string eocd;  // the 22 fixed bytes of the end record
  std::string comment;
  std::vector<CentralEntry> entries;
};

// Why an archive cannot be edited in place.
enum class TailProblem {
  none,
  unreadable,    // an I/O error
  not_zip,       // no end record
  spanned,       // a multi-disk archive
  inconsistent,  // the directory is not where the end record says (a
                 // self-extracting prefix, or damage)
  ambiguous      // a second end record inside the comment of the first
};

// Reads and checks the tail of the archive.
std::optional<ZipTail> read_tail(const dos::TailFile& file, TailProblem* problem);

// The new tail for a changed comment, written from tail.eocd_offset on.
std::string tail_with_comment(const ZipTail& tail, std::string_view comment);

// A member to add: its name, contents and DOS time.
struct NewMember {
  std::string name;
  std::string data;
  std::uint32_t mode = 0100644;  // Unix mode, kept in the external attributes
  std::uint16_t dos_time = 0;
  std::uint16_t dos_date = 0;
};

// Where the new member goes and the bytes from there to the new end.
struct TailEdit {
  std::uint64_t offset = 0;
  std::string bytes;
};

// Adds `member`, replacing every member of the same name (letters compared
// without regard to case). A replaced member that was the last one in the
// archive is overwritten; one further in front is left as unused bytes.
TailEdit tail_with_member(const ZipTail& tail, const NewMember& member);

// The entry of `name` whose contents are `data`, when it is the only
// entry of that name: adding it again would change nothing.
bool holds_same_member(const ZipTail& tail, std::string_view name, std::string_view data);

std::uint32_t crc32_of(std::string_view data);

}  // namespace pkzip
