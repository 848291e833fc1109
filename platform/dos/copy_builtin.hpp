#pragma once
// The interpreter's COPY: one file into a folder (under its own name) or
// onto a name. Uses copy_file_range, so a copy costs no more than cp.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/host/failure.hpp"

namespace dos {

// Copies the file `source` (DOS path) to `target` (DOS path of a folder
// or a file). The copy is written as a new file beside the target and
// renamed over its name, so a link already there (symbolic or hard) is
// replaced, never written through. Only a regular file is copied. A
// partial copy is removed; a file is never copied onto itself. None when
// it is copied; else why not, with the file or folder (host path where
// known) the system refused, or the DOS path on an unmapped drive.
host::Failure copy_file(std::string_view source, std::string_view target);

// The source and the new file of a copy whose contents the caller
// composes: the source is read at offsets, the new file is written from
// its start on, in order.
class CopyStream {
 public:
  virtual ~CopyStream() = default;
  virtual std::int64_t size() const = 0;  // the source's length
  // Reads from the source; the count read (short only at its end), -1 on error.
  virtual long read_at(std::int64_t offset, void* buf, std::size_t n) = 0;
  // Appends bytes, or `length` bytes of the source from `offset`, to the
  // new file; none when done, else why not (write_failed on the target).
  virtual host::Failure write(std::string_view bytes) = 0;
  virtual host::Failure copy(std::int64_t offset, std::int64_t length) = 0;
  // The failure that abandons the copy for a reason of the composer's own,
  // `error` saying which (ESTALE: the source is not what it was).
  virtual host::Failure abandon(int error) const = 0;
};

// Writes the new file's contents; a failure abandons the copy, and is
// what the copy returns.
using Composer = std::function<host::Failure(CopyStream&)>;

// As copy_file, with the contents written by `compose`. The new file keeps
// no date of the source: it is a changed file.
host::Failure copy_file(std::string_view source, std::string_view target, const Composer& compose);

// The file `path` (DOS path) rewritten by `compose` from its own bytes: a
// new file beside it, renamed over it when whole. On any failure the file
// is left as it was.
host::Failure rewrite_file(std::string_view path, const Composer& compose);

}  // namespace dos
