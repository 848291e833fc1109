/*
 * Rewrites the end of a file in place and puts it back when a write fails. open and open_host both
 * go through opened, which records the length at opening in size_. replace_tail relies on that
 * recorded length rather than asking the file again, and updates it only on success. It first
 * reads back every byte it will overwrite. Then, with ending signals held, it appends the part
 * past the old end, overwrites the overlap, writes the patch, and truncates last.
 */
#include "platform/dos/tail_file.hpp"

#include <signal.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos/host_path.hpp"

namespace dos {

namespace {

// Holds back the signals that would end the program while a file is
// being rewritten, and lets them through (pending ones too) at the end.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t ending;
    sigemptyset(&ending);
    // With SIGXFSZ held, a write past the file-size limit fails instead, and undo runs before the
    // pending signal arrives.
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGXFSZ}) sigaddset(&ending, s);
    ::pthread_sigmask(SIG_BLOCK, &ending, &before_);
  }
  // Restores the earlier mask; signals that came meanwhile are delivered now.
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

}  // namespace

std::optional<TailFile> TailFile::open(std::string_view dos_path, host::Failure& why) {
  const auto host = host_path(dos_path);
  // Failures name the DOS text only when there is no host path.
  return opened(File::open(dos_path, Mode::read_write, why), host.value_or(std::string(dos_path)),
                why);
}

std::optional<TailFile> TailFile::open_host(const std::string& host_path, host::Failure& why) {
  return opened(File::open_host(host_path, Mode::read_write, why), host_path, why);
}

std::optional<TailFile> TailFile::opened(std::optional<File> file, std::string path,
                                         host::Failure& why) {
  if (!file) return std::nullopt;
  const std::int64_t size = file->size();
  // A negative size means the lookup failed, and errno still holds why.
  if (size < 0) {
    why = host::Failure::of_errno(host::Failure::Kind::read_failed, errno, path);
    return std::nullopt;
  }
  return TailFile(std::move(*file), std::move(path), size);
}

TailFile::Result TailFile::replace_tail(std::int64_t offset, std::string_view tail,
                                        const std::optional<Patch>& patch) {
  using Kind = host::Failure::Kind;
  const auto length = [](std::string_view s) { return static_cast<std::int64_t>(s.size()); };
  const std::int64_t old_size = size_;
  const std::int64_t new_size = offset + length(tail);
  // A patch must end at or before offset: with offset 8, a 2-byte patch at 6 passes and one at 7
  // is refused.
  if (offset < 0 || offset > old_size || (patch && patch->at + length(patch->bytes) > offset)) {
    return {Written::restored, host::Failure::of_errno(Kind::refused, EINVAL, path_)};
  }
  // Only the old bytes the new tail (and the patch) overwrite need keeping:
  // the rest past the new end is cut last, when all else is in.
  const std::int64_t overlap = std::min(old_size, new_size) - offset;
  std::string old(static_cast<std::size_t>(overlap), '\0');
  std::string old_patch(patch ? patch->bytes.size() : 0, '\0');
  if (file_.read_at(offset, old.data(), old.size()) != length(old) ||
      (patch &&
       file_.read_at(patch->at, old_patch.data(), old_patch.size()) != length(old_patch))) {
    return {Written::restored, host::Failure::of_errno(Kind::read_failed, errno, path_)};
  }

  const SignalsHeld held;
  const auto write = [this](std::int64_t at, std::string_view bytes) {
    return file_.write_at(at, bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
  };
  bool overlap_written = false;
  bool patch_written = false;
  // The error is taken before undo's own writes change it. Only writes that were begun are
  // reverted, and truncating to old_size also drops appended bytes.
  const auto undo = [&]() -> Result {
    const host::Failure why =
        host::Failure::of_errno(Kind::write_failed, file_.last_error(), path_);
    bool back = true;
    if (overlap_written) back = write(offset, old) && back;
    if (patch_written) back = write(patch->at, old_patch) && back;
    back = file_.truncate(old_size) && back;
    return {back ? Written::restored : Written::damaged, why};
  };

  // Appending first means running out of space happens before any old byte changes.
  if (new_size > old_size && !write(old_size, tail.substr(static_cast<std::size_t>(overlap)))) {
    return undo();
  }
  // The flag is set before writing, so a partial overlap write is still put back.
  overlap_written = true;
  if (!write(offset, tail.substr(0, static_cast<std::size_t>(overlap)))) return undo();
  if (patch) {
    patch_written = true;
    if (!write(patch->at, patch->bytes)) return undo();
  }
  if (new_size < old_size && !file_.truncate(new_size)) return undo();
  size_ = new_size;
  return {};
}

}  // namespace dos
