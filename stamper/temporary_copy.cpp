#include "stamper/temporary_copy.hpp"

#include <cerrno>

#include "platform/dos/command.hpp"
#include "platform/dos/directory.hpp"

namespace stamper {

namespace {

Outcome copy_failed(const ListedFile& file, host::Failure cause) {
  Outcome o = finished(word_copy_failed, label_bypassed, file.path);
  o.console = "Error copying " + file.path + " to TEMP..Bypassing";
  o.what = "copying " + file.path + " to TEMP";
  o.cause = std::move(cause);
  return o;
}

std::optional<Outcome> copy_into_temp(const Run& run, const ListedFile& file, Progress& progress,
                                      const dos::Composer* compose) {
  progress.perform(step_copying);
  progress.file_name(file.name);
  progress.working();
  if (file.name.empty() || file.name == "." || file.name == "..") {
    return copy_failed(file, host::Failure{host::Failure::Kind::refused, 0, 0, file.path});
  }
  // Without its folder COPY would make a file of that name, and the list
  // would name a copy that is nowhere. A numbered folder (a second file of
  // one name) is made here, inside the node TEMP directory, which must be
  // there already.
  if (!dos::is_directory(file.temp_folder)) {
    host::Failure missing =
        file.numbered_folder
            ? dos::make_directory(file.temp_folder)
            : host::Failure::of_errno(host::Failure::Kind::open_failed, ENOENT, file.temp_folder);
    if (missing) return copy_failed(file, std::move(missing));
  }
  const host::Failure failed = compose ? dos::copy_file(file.path, file.temp_folder, *compose)
                                       : run.runner->run(dos::Command::builtin("Copy")
                                                             .path(file.path)
                                                             .path(file.temp_folder)
                                                             .output_to("nul"));
  if (failed) return copy_failed(file, failed);
  return std::nullopt;
}

}  // namespace

std::optional<Outcome> copyf(const Run& run, const ListedFile& file, Progress& progress) {
  return copy_into_temp(run, file, progress, nullptr);
}

std::optional<Outcome> copyf(const Run& run, const ListedFile& file, Progress& progress,
                             const dos::Composer& compose) {
  return copy_into_temp(run, file, progress, &compose);
}

}  // namespace stamper
