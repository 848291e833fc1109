#include "stamper/temporary_copy.hpp"

#include <cerrno>

#include "common/node_temp.hpp"
#include "common/text.hpp"
#include "platform/dos/command.hpp"
#include "platform/dos/directory.hpp"
#include "platform/dos/path_parts.hpp"

namespace stamper {

namespace {

Outcome copy_failed(const Run& run, host::Failure cause) {
  Outcome o = finished(word_copy_failed, label_bypassed, run.sig);
  o.console = "Error copying " + run.sig + " to TEMP..Bypassing";
  o.what = "copying " + run.sig + " to TEMP";
  o.cause = std::move(cause);
  return o;
}

}  // namespace

const std::string& gtfname(Run& run, Progress& progress) {
  text::strtrim(run.sig);
  run.fname = std::string(dos::name_part(run.sig));
  progress.file_name(run.fname);
  return run.fname;
}

std::string temp_copy_path(const Run& run, std::string_view fname) {
  return node_temp::file_path(run.cfg.td, run.mn, fname);
}

namespace {

std::optional<Outcome> copy_into_temp(Run& run, Progress& progress, const dos::Composer* compose) {
  progress.perform(step_copying);
  gtfname(run, progress);
  progress.working();
  if (run.fname.empty() || run.fname == "." || run.fname == "..") {
    return copy_failed(run, host::Failure{host::Failure::Kind::refused, 0, 0, run.sig});
  }
  const std::string temp = node_temp::directory(run.cfg.td, run.mn);
  // Without its folder COPY would make a file of that name, and the list
  // would name a copy that is nowhere.
  if (!dos::is_directory(temp)) {
    return copy_failed(run,
                       host::Failure::of_errno(host::Failure::Kind::open_failed, ENOENT, temp));
  }
  const host::Failure failed =
      compose ? dos::copy_file(run.sig, temp, *compose)
              : run.runner->run(
                    dos::Command::builtin("Copy").path(run.sig).path(temp).output_to("nul"));
  if (failed) return copy_failed(run, failed);
  run.sig = temp_copy_path(run, run.fname);
  return std::nullopt;
}

}  // namespace

std::optional<Outcome> copyf(Run& run, Progress& progress) {
  return copy_into_temp(run, progress, nullptr);
}

std::optional<Outcome> copyf(Run& run, Progress& progress, const dos::Composer& compose) {
  return copy_into_temp(run, progress, &compose);
}

}  // namespace stamper
