#include "stamper/temporary_copy.hpp"

#include "common/node_temp.hpp"
#include "common/text.hpp"
#include "platform/dos/command.hpp"
#include "platform/dos/directory.hpp"
#include "stamper/console.hpp"
#include "stamper/status_screen.hpp"

namespace stamper {

const std::string& gtfname(Run& run) {
  text::strtrim(run.sig);
  const std::size_t slash = run.sig.find_last_of("\\/");
  run.fname = slash == std::string::npos ? run.sig : run.sig.substr(slash + 1);
  show_file_name(run.fname);
  return run.fname;
}

bool copyf(Run& run) {
  perform(step_copying);
  gtfname(run);
  w1out(word_working);
  if (run.fname.empty() || run.fname == "." || run.fname == "..") return false;
  // COPY onto a folder that is not there makes a file of that name, and
  // the path it leaves names nothing: a missing TEMP folder is a failure.
  const std::string temp = node_temp::directory(run.cfg.td, run.mn);
  if (!dos::is_directory(temp)) return false;
  const dos::Command copy = dos::Command::builtin("Copy").path(run.sig).path(temp).output_to("nul");
  if (!run.runner->run(copy).ok()) return false;
  run.sig = node_temp::file_path(run.cfg.td, run.mn, run.fname);
  return true;
}

void copy_failed(Run& run) {
  console("Error copying " + run.sig + " to TEMP..Bypassing");
  w1out(word_copy_failed);
  w2out(run, label_bypassed);
}

}  // namespace stamper
