#include "stamper/gif_comment.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include "common/node_temp.hpp"
#include "platform/dos/file.hpp"
#include "stamper/caller_log.hpp"
#include "stamper/console.hpp"
#include "stamper/gif_blocks.hpp"
#include "stamper/status_screen.hpp"

namespace stamper {

namespace {

constexpr int log_gif_open = 9;
constexpr int log_comment_open = 10;

ByteWindow window_on(const dos::File& file, std::int64_t size) {
  return ByteWindow(size, [&file](std::int64_t offset, std::uint8_t* buf, std::size_t n) {
    return file.read_at(offset, buf, n);
  });
}

// The whole comment file, or nothing when it cannot be opened or read.
std::optional<std::string> read_comment(const std::string& path) {
  auto file = dos::File::open(path, dos::Mode::read);
  if (!file) return std::nullopt;
  const std::int64_t size = file->size();
  if (size < 0) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (file->read_at(0, bytes.data(), bytes.size()) != static_cast<long>(bytes.size())) {
    return std::nullopt;
  }
  return bytes;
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
void send_unchanged(Run& run, const std::string& why) {
  console(why + "\n");
  w1out(word_gif_unusable);
  w2out(run, label_moved);
}

}  // namespace

void fgif(Run& run, const std::string& fname) {
  perform(step_scanning_extensions);
  const std::string gifp = node_temp::file_path(run.cfg.td, run.mn, fname);

  gif::Plan plan;
  std::int64_t size = 0;
  bool raise_version = false;
  {
    auto gif = dos::File::open(gifp, dos::Mode::read_write);
    if (!gif) {
      console("Error opening " + gifp + "\n");
      caller(run, log_gif_open, 0, 0);
      return;
    }
    size = gif->size();
    ByteWindow bytes = window_on(*gif, size < 0 ? 0 : size);
    plan = gif::plan_cut(bytes, [] { perform(step_scanning_padding); });
    raise_version = gif::needs_version_raise(bytes);
    if (size < 0) plan.walk.shape = gif::Shape::unreadable;
  }
  if (!gif::usable(plan.walk)) {
    send_unchanged(run, fname + " is not a complete GIF, sent unchanged");
    return;
  }

  perform(step_pasting_gif);
  auto gif = dos::File::open(gifp, dos::Mode::read_write);
  if (!gif) {
    console("Unable to open GIF, bypassing");
    caller(run, log_gif_open, 0, 0);
    return;
  }
  const auto comment = read_comment(run.cfg.gc);
  if (!comment) {
    console("Cannot open GIFCOM.EXT..Bypassing");
    caller(run, log_comment_open, 0, 0);
    return;
  }
  // Anything but extension blocks before the trailer would break the
  // picture for every viewer.
  if (!gif::is_extension_blocks(*comment)) {
    send_unchanged(run, "GIFCOM.EXT is no GIF extension, " + fname + " sent unchanged");
    return;
  }

  switch (replace_tail(*gif, size, plan.cut.at, *comment + ';', raise_version)) {
    case Written::ok:
      w1out(word_completed);
      w2out(run, label_logo);
      return;
    case Written::restored:
      send_unchanged(run, "Cannot write " + fname + ", sent unchanged");
      return;
    case Written::broken:
      // The copy may be damaged: it must not reach the caller.
      console("Error writing GIF, bypassing");
      caller(run, log_gif_open, 0, 0);
      return;
  }
}

}  // namespace stamper
