#pragma once
// The interpreter's COPY: one file into a folder (under its own name) or
// onto a name. Uses copy_file_range, so a copy costs no more than cp.
#include <string_view>

#include "platform/host/failure.hpp"

namespace dos {

struct CopyResult {
  bool ok = false;
  int err = 0;
  // Why it failed, with the file or folder (host path where known) the
  // system refused; none when ok.
  host::Failure failure;
};

// Copies the file `source` (DOS path) to `target` (DOS path of a folder
// or a file). The copy is written as a new file beside the target and
// renamed over its name, so a link already there (symbolic or hard) is
// replaced, never written through. Only a regular file is copied. A
// partial copy is removed; a file is never copied onto itself.
CopyResult copy_file(std::string_view source, std::string_view target);

}  // namespace dos
