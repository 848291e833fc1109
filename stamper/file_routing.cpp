#include "stamper/file_routing.hpp"

#include "common/text.hpp"
#include "platform/dos/host_path.hpp"
#include "stamper/archive_stamping.hpp"
#include "stamper/caller_line.hpp"
#include "stamper/gif_comment.hpp"
#include "stamper/status_screen.hpp"
#include "stamper/temporary_copy.hpp"

namespace stamper {

Extension extension_of(std::string_view fname) {
  const std::string name = text::trimmed(fname);
  if (name.size() < 3) return Extension::other;
  const std::string_view ext = std::string_view(name).substr(name.size() - 3);
  if (dos::same_name_ignoring_case(ext, "ZIP")) return Extension::zip;
  if (dos::same_name_ignoring_case(ext, "GIF")) return Extension::gif;
  if (dos::same_name_ignoring_case(ext, "ARJ")) return Extension::arj;
  return Extension::other;
}

namespace {

struct Format {
  const std::string config::Settings::*toggle;
  int disabled_word;
  void (*stamp)(Run&, const std::string&);
};

void stamp_or_pass(Run& run, const Format& format, bool copy_all) {
  if (!text::toggle_on(run.cfg.*format.toggle)) {
    w1out(format.disabled_word);
    w2out(run, copy_all ? label_moved : label_bypassed);
    return;
  }
  if (!copy_all && !copyf(run)) {
    copy_failed(run);
    return;
  }
  format.stamp(run, run.fname);
}

}  // namespace

void checkext(Run& run) {
  gtfname(run);
  send_file_line(run);
  const bool copy_all = text::toggle_on(run.cfg.cc);
  switch (extension_of(run.fname)) {
    case Extension::zip:
      stamp_or_pass(run, {&config::Settings::zs, word_zip_disabled, fzip}, copy_all);
      return;
    case Extension::gif:
      stamp_or_pass(run, {&config::Settings::gs, word_gif_disabled, fgif}, copy_all);
      return;
    case Extension::arj:
      stamp_or_pass(run, {&config::Settings::as, word_arj_disabled, farj}, copy_all);
      return;
    case Extension::other:
      w1out(copy_all ? word_completed : word_cdhd_disabled);
      w2out(run, copy_all ? label_moved : label_bypassed);
      return;
  }
}

}  // namespace stamper
