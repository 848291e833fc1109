#pragma once
// The file as it is now, kept under a second name beside it, so that an
// outside program that fails while it rewrites the file can be undone.
// The second name is a hard link, which costs nothing whatever the size:
// it protects against programs that write a new file and rename it over
// the old one (arj does), not against programs that edit in place. Where
// links are not to be had (a FAT TEMP drive) the file is copied instead.
#include <optional>
#include <string>
#include <string_view>

namespace dos {

class FileSnapshot {
 public:
  // Keeps the file a DOS path names; nothing when it cannot be kept.
  static std::optional<FileSnapshot> take(std::string_view dos_path);
  FileSnapshot(FileSnapshot&& other) noexcept;
  FileSnapshot& operator=(FileSnapshot&&) = delete;
  FileSnapshot(const FileSnapshot&) = delete;
  FileSnapshot& operator=(const FileSnapshot&) = delete;
  // Drops the kept file.
  ~FileSnapshot();

  // Puts the kept file back under its name, replacing whatever is there
  // now in one step. The snapshot is empty afterwards.
  bool restore();
  // Keeps the file as it is now in place of what was kept.
  bool retake();
  bool holds() const { return !kept_.empty(); }

 private:
  FileSnapshot(std::string path, std::string kept)
      : path_(std::move(path)), kept_(std::move(kept)) {}
  std::string path_;  // host path of the file
  std::string kept_;  // host path of the second name; empty when none
};

}  // namespace dos
