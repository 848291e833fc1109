#pragma once
// The file as it is now, kept under a second name beside it, so that an
// outside program that fails while it changes the file can be undone. The
// kept file is a copy, not a second link: a program that edits the file in
// place (a sysop's own pkzip) would change a linked name as well. The copy
// is made with copy_file_range, which shares the blocks where the file
// system can (btrfs, XFS) and stays in the kernel elsewhere.
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/failure.hpp"

namespace dos {

class FileSnapshot {
 public:
  // Keeps the file a DOS path names; nothing when it cannot be kept, with
  // why in `why`.
  static std::optional<FileSnapshot> take(std::string_view dos_path, host::Failure& why);
  FileSnapshot(FileSnapshot&& other) noexcept;
  FileSnapshot& operator=(FileSnapshot&&) = delete;
  FileSnapshot(const FileSnapshot&) = delete;
  FileSnapshot& operator=(const FileSnapshot&) = delete;
  // Drops the kept file.
  ~FileSnapshot();

  // Puts the kept file back under its name, replacing whatever is there
  // now in one step. The snapshot is empty afterwards. The failure when
  // nothing was kept or the rename was refused.
  host::Failure restore();
  // Keeps the file as it is now in place of what was kept; when it cannot,
  // nothing is kept any more, and the failure says why.
  host::Failure retake();
  bool holds() const { return !kept_.empty(); }

 private:
  FileSnapshot(std::string path, std::string kept)
      : path_(std::move(path)), kept_(std::move(kept)) {}
  std::string path_;  // host path of the file
  std::string kept_;  // host path of the second name; empty when none
};

}  // namespace dos
