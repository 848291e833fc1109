/*
 * Keeps a copy of a file beside it, under its name with ".pwxkeep" added, made by copy_file, so
 * that restore can rename the copy back over the file in one step; the destructor removes the copy
 * unless it was restored or moved away.
 */
#include "platform/dos/file_snapshot.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/dos/copy_builtin.hpp"
#include "platform/dos/host_path.hpp"

namespace dos {

namespace {

// A copy of `from` at `to`, replacing whatever `to` was.
host::Failure keep(const std::string& from, const std::string& to) {
  host::Failure why = copy_file(from, to);
  // On failure whatever stands at `to` is removed, so no earlier or partial copy is left under the
  // kept name.
  if (why) ::unlink(to.c_str());
  return why;
}

}  // namespace

std::optional<FileSnapshot> FileSnapshot::take(std::string_view dos_path, host::Failure& why) {
  const auto host = host_path(dos_path);
  if (!host) {
    why = unmapped(dos_path);
    return std::nullopt;
  }
  std::string kept = *host + ".pwxkeep";
  why = keep(*host, kept);
  if (why) return std::nullopt;
  return FileSnapshot(*host, std::move(kept));
}

FileSnapshot::FileSnapshot(FileSnapshot&& other) noexcept
    : path_(std::move(other.path_)), kept_(std::move(other.kept_)) {
  // Clearing the source's kept_ stops its destructor from deleting the copy this object now owns.
  other.kept_.clear();
}

FileSnapshot::~FileSnapshot() {
  if (!kept_.empty()) ::unlink(kept_.c_str());
}

host::Failure FileSnapshot::restore() {
  if (kept_.empty()) return host::Failure{host::Failure::Kind::not_found, 0, 0, path_};
  if (std::rename(kept_.c_str(), path_.c_str()) != 0) {
    return host::Failure::of_errno(host::Failure::Kind::write_failed, errno, path_);
  }
  kept_.clear();
  return {};
}

host::Failure FileSnapshot::retake() {
  if (kept_.empty()) return host::Failure{host::Failure::Kind::not_found, 0, 0, path_};
  host::Failure why = keep(path_, kept_);
  // keep has already removed the old copy, so kept_ is cleared to match.
  if (why) kept_.clear();
  return why;
}

}  // namespace dos
