/*
 * Routes a file on a matched drive by the last three letters of its name. checkext shows the name
 * and, for ZIP, GIF or ARJ, builds a Format that it hands to stamp_or_pass. A disabled toggle
 * passes the file on unstamped, and an ARJ may be copied and stamped in one pass. Otherwise a copy
 * is made when routing does the copying, and then the format's stamper runs. Other files are
 * passed on, marked completed only when the list already copied them.
 */
#include "stamper/file_routing.hpp"

#include "common/text.hpp"
#include "platform/dos/host_path.hpp"
#include "stamper/archive_stamping.hpp"
#include "stamper/arj_one_pass.hpp"
#include "stamper/gif_comment.hpp"
#include "stamper/temporary_copy.hpp"

namespace stamper {

Extension extension_of(std::string_view fname) {
  const std::string name = text::trimmed(fname);
  // Names shorter than three characters after trimming are other. "A.ZIP " trims to "A.ZIP" and is
  // zip; "XZIP" is zip as well.
  if (name.size() < 3) return Extension::other;
  const std::string_view ext = std::string_view(name).substr(name.size() - 3);
  if (dos::same_name_ignoring_case(ext, "ZIP")) return Extension::zip;
  if (dos::same_name_ignoring_case(ext, "GIF")) return Extension::gif;
  if (dos::same_name_ignoring_case(ext, "ARJ")) return Extension::arj;
  return Extension::other;
}

namespace {

struct Format {
  // Points into Options at the toggle for this format.
  bool Options::*toggle;
  StatusWord disabled_word;
  Outcome (*stamp)(const Run&, const ListedFile&, Progress&);
  // Our editor that copies and stamps at once; nothing when it leaves the
  // file to the route above.
  std::optional<Outcome> (*in_one_pass)(const Run&, const ListedFile&, Progress&) = nullptr;
};

// A file the list copied goes out as that copy ("   MOVED"); one it did
// not goes out from where it lies (" By-Passed").
Label passed_label(const Options& options) {
  return copier(options) == Copier::list ? label_moved : label_bypassed;
}

Outcome stamp_or_pass(const Run& run, const ListedFile& file, Progress& progress,
                      const Format& format) {
  if (!(run.opts.*format.toggle)) {
    return finished(format.disabled_word, passed_label(run.opts), file.passed_from);
  }
  if (format.in_one_pass) {
    // When the one-pass editor gives nothing, the file falls through to the ordinary
    // copy-and-stamp route.
    if (auto done = format.in_one_pass(run, file, progress)) return *done;
  }
  if (copier(run.opts) == Copier::routing) {
    // A failed copy ends the file with its Outcome; the stamper runs only after a successful copy.
    if (auto failed = copyf(run, file, progress)) return *failed;
  }
  return format.stamp(run, file, progress);
}

}  // namespace

Outcome checkext(const Run& run, const ListedFile& file, Progress& progress) {
  progress.file_name(file.name);
  progress.file_line(file.name);
  switch (extension_of(file.name)) {
    case Extension::zip:
      return stamp_or_pass(run, file, progress, {&Options::zip, word_zip_disabled, fzip});
    case Extension::gif:
      return stamp_or_pass(run, file, progress, {&Options::gif, word_gif_disabled, fgif});
    case Extension::arj:
      return stamp_or_pass(run, file, progress,
                           {&Options::arj, word_arj_disabled, farj, farj_in_one_pass});
    case Extension::other:
      break;
  }
  const bool copied = copier(run.opts) == Copier::list;
  return finished(copied ? word_completed : word_cdhd_disabled, passed_label(run.opts),
                  file.passed_from);
}

}  // namespace stamper
