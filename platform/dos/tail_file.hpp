#pragma once
// A file whose tail is rewritten in place: a ZIP's directory and comment,
// a GIF's trailer. Only the tail is written, so a large file costs no more
// than its tail. The rules that make that safe live here, for every such
// edit: only a regular file is opened (never waiting on a FIFO), never
// through a symbolic link and never one with a second name (either may be
// a master copy elsewhere); the bytes past the old end are written before
// any old byte is overwritten, so that running out of space (or into a
// file-size limit) happens while the file is still whole; what is
// overwritten is kept and put back, and the old length restored, when a
// later write fails; signals that would end the program wait until the
// file is whole again.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/file.hpp"
#include "platform/host/failure.hpp"

namespace dos {

class TailFile {
 public:
  // Opens the file a DOS path names, or (open_host) a host path as it is,
  // for our adapters, which are handed host paths. Nothing when it cannot
  // be opened by the rules above: not_regular, refused with ELOOP (a
  // symbolic link) or EMLINK (a second name), or the system's reason.
  static std::optional<TailFile> open(std::string_view dos_path, host::Failure& why);
  static std::optional<TailFile> open_host(const std::string& host_path, host::Failure& why);

  // The length it had when opened.
  std::int64_t size() const { return size_; }
  // Reads at an offset: the count read (short only at the end), -1 on error.
  long read_at(std::int64_t offset, void* buf, std::size_t n) const {
    return file_.read_at(offset, buf, n);
  }

  // Some bytes before the tail that change with it (a GIF's version digit).
  struct Patch {
    std::int64_t at = 0;
    std::string bytes;
  };
  enum class Written {
    whole,     // the new tail is in
    restored,  // a write failed; the file is as it was
    damaged,   // a write failed and so did putting the file back
  };
  struct Result {
    Written written = Written::whole;
    host::Failure failure;  // why a write failed; none when whole
  };
  // Replaces everything from `offset` on with `tail`, and writes `patch`
  // (which must lie before `offset`) with it. The size() afterwards is the
  // new length when whole, else the old one.
  Result replace_tail(std::int64_t offset, std::string_view tail,
                      const std::optional<Patch>& patch = std::nullopt);

 private:
  TailFile(File file, std::string path, std::int64_t size)
      : file_(std::move(file)), path_(std::move(path)), size_(size) {}
  static std::optional<TailFile> opened(std::optional<File> file, std::string path,
                                        host::Failure& why);
  File file_;
  std::string path_;  // for the failures
  std::int64_t size_ = 0;
};

}  // namespace dos
