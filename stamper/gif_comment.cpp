#include "stamper/gif_comment.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/dos/file.hpp"
#include "stamper/gif_blocks.hpp"

namespace stamper {

namespace {

ByteWindow window_on(const dos::File& file, std::int64_t size) {
  return ByteWindow(size, [&file](std::int64_t offset, std::uint8_t* buf, std::size_t n) {
    return file.read_at(offset, buf, n);
  });
}

// The whole comment file; false with the cause in *why when it cannot be
// opened or read.
bool read_comment(const std::string& path, std::string* bytes, host::Failure* why) {
  using Kind = host::Failure::Kind;
  int err = 0;
  auto file = dos::File::open(path, dos::Mode::read, &err);
  if (!file) {
    *why = host::Failure::of_errno(Kind::open_failed, err, path);
    return false;
  }
  const std::int64_t size = file->size();
  if (size < 0) {
    *why = host::Failure::of_errno(Kind::read_failed, file->last_error(), path);
    return false;
  }
  bytes->assign(static_cast<std::size_t>(size), '\0');
  if (file->read_at(0, bytes->data(), bytes->size()) != static_cast<long>(bytes->size())) {
    *why = host::Failure::of_errno(Kind::read_failed, file->last_error(), path);
    return false;
  }
  return true;
}

enum class Written { ok, restored, broken };

// Replaces everything from `cut` on with `tail` and raises the version
// digit when asked. The bytes past the old end are written first, so that
// running out of space (or into a file-size limit) happens while the old
// bytes are still whole; the old bytes that get overwritten are kept (at
// most the tail's length) and put back when a later write fails.
Written replace_tail(dos::File& gif, std::int64_t size, std::int64_t cut, const std::string& tail,
                     bool raise_version) {
  const auto n = static_cast<std::int64_t>(tail.size());
  const std::int64_t new_size = cut + n;
  const std::int64_t overlap = std::min(size, new_size) - cut;
  std::string old(static_cast<std::size_t>(overlap), '\0');
  if (gif.read_at(cut, old.data(), old.size()) != static_cast<long>(old.size())) {
    return Written::restored;  // nothing changed yet
  }
  bool version_raised = false;
  auto undo = [&](bool overlap_written) {
    bool ok = true;
    if (overlap_written) {
      ok = gif.write_at(cut, old.data(), old.size()) == static_cast<long>(old.size());
    }
    if (version_raised) ok = gif.write_at(4, "7", 1) == 1 && ok;
    ok = gif.truncate(size) && ok;
    return ok ? Written::restored : Written::broken;
  };

  if (new_size > size) {
    const std::string beyond = tail.substr(static_cast<std::size_t>(overlap));
    if (gif.write_at(size, beyond.data(), beyond.size()) != static_cast<long>(beyond.size())) {
      return undo(false);
    }
  }
  if (overlap > 0 && gif.write_at(cut, tail.data(), old.size()) != static_cast<long>(old.size())) {
    return undo(true);
  }
  if (raise_version) {
    if (gif.write_at(4, "9", 1) != 1) return undo(true);
    version_raised = true;
  }
  if (new_size < size && !gif.truncate(new_size)) return undo(true);
  return Written::ok;
}

// The picture goes out as its TEMP copy left it, without our comment.
Outcome send_unchanged(const ListedFile& file, std::string console) {
  Outcome o = finished(word_gif_unusable, label_moved, file.copy);
  o.console = std::move(console);
  return o;
}

// The copy cannot be opened or may be damaged: it must not reach the
// caller, so it is not listed and its row and line stay unfinished.
Outcome left_out(std::string console, LogCode code, std::string what, host::Failure cause) {
  Outcome o;
  o.console = std::move(console);
  o.log = {code};
  o.what = std::move(what);
  o.cause = std::move(cause);
  return o;
}

}  // namespace

Outcome fgif(const Run& run, const ListedFile& file, Progress& progress) {
  using Kind = host::Failure::Kind;
  progress.perform(step_scanning_extensions);
  const std::string& gifp = file.copy;

  gif::Plan plan;
  std::int64_t size = 0;
  bool raise_version = false;
  {
    int err = 0;
    auto gif = dos::File::open(gifp, dos::Mode::read_write, &err);
    if (!gif) {
      return left_out("Error opening " + gifp + "\n", LogCode::opening_gif, "opening " + gifp,
                      host::Failure::of_errno(Kind::open_failed, err, gifp));
    }
    size = gif->size();
    ByteWindow bytes = window_on(*gif, size < 0 ? 0 : size);
    plan = gif::plan_cut(bytes, [&progress] { progress.perform(step_scanning_padding); });
    raise_version = gif::needs_version_raise(bytes);
    if (size < 0) plan.walk.shape = gif::Shape::unreadable;
  }
  if (!gif::usable(plan.walk)) {
    return send_unchanged(file, file.name + " is not a complete GIF, sent unchanged\n");
  }

  progress.perform(step_pasting_gif);
  int err = 0;
  auto gif = dos::File::open(gifp, dos::Mode::read_write, &err);
  if (!gif) {
    return left_out("Unable to open GIF, bypassing", LogCode::opening_gif, "opening " + gifp,
                    host::Failure::of_errno(Kind::open_failed, err, gifp));
  }
  std::string comment;
  host::Failure unread;
  if (!read_comment(run.cfg.gc, &comment, &unread)) {
    // Nothing has touched the picture yet: it goes out unchanged.
    Outcome o = send_unchanged(file, "Cannot open GIFCOM.EXT..Bypassing");
    o.log = {LogCode::opening_gif_comment};
    o.what = "reading the GIF comment for " + gifp;
    o.cause = std::move(unread);
    return o;
  }
  // Anything but extension blocks before the trailer would break the
  // picture for every viewer.
  if (!gif::is_extension_blocks(comment)) {
    return send_unchanged(file,
                          "GIFCOM.EXT is no GIF extension, " + file.name + " sent unchanged\n");
  }

  switch (replace_tail(*gif, size, plan.cut.at, comment + ';', raise_version)) {
    case Written::ok:
      return finished(word_completed, label_logo, gifp);
    case Written::restored: {
      Outcome o = send_unchanged(file, "Cannot write " + file.name + ", sent unchanged\n");
      o.what = "writing the GIF comment into " + gifp;
      o.cause = host::Failure::of_errno(Kind::write_failed, gif->last_error(), gifp);
      return o;
    }
    case Written::broken:
      // The copy may be damaged: it must not reach the caller.
      return left_out("Error writing GIF, bypassing", LogCode::opening_gif,
                      "writing the GIF comment into " + gifp,
                      host::Failure::of_errno(Kind::write_failed, gif->last_error(), gifp));
  }
  return {};
}

}  // namespace stamper
