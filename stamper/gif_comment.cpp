#include "stamper/gif_comment.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/dos/file.hpp"
#include "platform/dos/tail_file.hpp"
#include "stamper/gif_blocks.hpp"

namespace stamper {

namespace {

ByteWindow window_on(const dos::TailFile& file) {
  return ByteWindow(file.size(), [&file](std::int64_t offset, std::uint8_t* buf, std::size_t n) {
    return file.read_at(offset, buf, n);
  });
}

// The whole comment file; false with the cause in *why when it cannot be
// opened or read.
bool read_comment(const std::string& path, std::string* bytes, host::Failure* why) {
  auto file = dos::File::open(path, dos::Mode::read, *why);
  if (!file) return false;
  const std::int64_t size = file->size();
  if (size >= 0) {
    bytes->assign(static_cast<std::size_t>(size), '\0');
    if (file->read_at(0, bytes->data(), bytes->size()) == static_cast<long>(bytes->size())) {
      return true;
    }
  }
  *why = host::Failure::of_errno(host::Failure::Kind::read_failed, file->last_error(), path);
  return false;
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
  progress.perform(step_scanning_extensions);
  const std::string& gifp = file.copy;

  gif::Plan plan;
  bool raise_version = false;
  {
    host::Failure why;
    const auto gif = dos::TailFile::open(gifp, why);
    if (!gif) {
      return left_out("Error opening " + gifp + "\n", LogCode::opening_gif, "opening " + gifp,
                      std::move(why));
    }
    ByteWindow bytes = window_on(*gif);
    plan = gif::plan_cut(bytes, [&progress] { progress.perform(step_scanning_padding); });
    raise_version = gif::needs_version_raise(bytes);
  }
  if (!gif::usable(plan.walk)) {
    return send_unchanged(file, file.name + " is not a complete GIF, sent unchanged\n");
  }

  progress.perform(step_pasting_gif);
  host::Failure unopened;
  auto gif = dos::TailFile::open(gifp, unopened);
  if (!gif) {
    return left_out("Unable to open GIF, bypassing", LogCode::opening_gif, "opening " + gifp,
                    std::move(unopened));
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

  std::optional<dos::TailFile::Patch> version;
  if (raise_version) version = dos::TailFile::Patch{4, "9"};
  dos::TailFile::Result written = gif->replace_tail(plan.cut.at, comment + ';', version);
  switch (written.written) {
    case dos::TailFile::Written::whole:
      return finished(word_completed, label_logo, gifp);
    case dos::TailFile::Written::restored: {
      Outcome o = send_unchanged(file, "Cannot write " + file.name + ", sent unchanged\n");
      o.what = "writing the GIF comment into " + gifp;
      o.cause = std::move(written.failure);
      return o;
    }
    case dos::TailFile::Written::damaged:
      // The copy may be damaged: it must not reach the caller.
      return left_out("Error writing GIF, bypassing", LogCode::opening_gif,
                      "writing the GIF comment into " + gifp, std::move(written.failure));
  }
  return {};
}

}  // namespace stamper
