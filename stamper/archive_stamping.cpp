#include "stamper/archive_stamping.hpp"

#include <cstdlib>
#include <optional>

#include "common/node_temp.hpp"
#include "common/text.hpp"
#include "platform/dos/command.hpp"
#include "platform/dos/command_runner.hpp"
#include "platform/dos/file.hpp"
#include "platform/dos/file_snapshot.hpp"
#include "stamper/console.hpp"
#include "stamper/status_screen.hpp"

namespace stamper {

namespace {

struct Archiver {
  const char* program;
  // The comment command and the advertisement command for `archive`.
  dos::Command (*comment)(const Run&, const std::string& archive);
  dos::Command (*advertisement)(const Run&, const std::string& archive);
};

// pkzip -z T\N <lg >nul
dos::Command zip_comment(const Run& run, const std::string& archive) {
  return dos::Command::program("pkzip")
      .fixed("-z")
      .path(archive)
      .input_from(run.cfg.lg)
      .output_to("nul");
}

// pkzip -a T\N ap >nul
dos::Command zip_advertisement(const Run& run, const std::string& archive) {
  return dos::Command::program("pkzip").fixed("-a").path(archive).path(run.cfg.ap).output_to("nul");
}

// arj c T\N -zlg >nul
dos::Command arj_comment(const Run& run, const std::string& archive) {
  return dos::Command::program("arj")
      .fixed("c")
      .path(archive)
      .path(run.cfg.lg, "-z")
      .output_to("nul");
}

// arj a T\N ap >nul. arj keeps the path it is given as the member's
// name, which here would be the host's folders; -e (through arj's own
// switch variable, so the command line stays as it is) keeps the name
// alone, as pkzip does, and a second stamp then replaces the member
// instead of adding another.
dos::Command arj_advertisement(const Run& run, const std::string& archive) {
  return dos::Command::program("arj")
      .fixed("a")
      .path(archive)
      .path(run.cfg.ap)
      .output_to("nul")
      .environment("ARJ_SW", "-e");
}

constexpr Archiver zip{"pkzip", zip_comment, zip_advertisement};
constexpr Archiver arj{"arj", arj_comment, arj_advertisement};

// Our own pkzip puts the archive back itself on any failure. Any other
// archiver (a sysop's own earlier on PATH, or whatever COMSPEC runs) may
// fail after damaging it, so a copy is kept for those.
bool restores_itself(const Archiver& archiver) {
  const char* comspec = std::getenv("COMSPEC");
  if (comspec != nullptr && *comspec != '\0') return false;
  const std::string adapter = dos::adapter_directory() + "/" + archiver.program;
  return dos::same_file(dos::find_program(archiver.program), adapter);
}

// Runs one archiver command. On failure the archive is put back as it was
// before this command, and the console names the file and the program.
bool run_step(Run& run, const Archiver& archiver, const dos::Command& command,
              const std::string& fname, std::optional<dos::FileSnapshot>& kept,
              const char* outcome) {
  if (run.runner->run(command, archiver_time_limit_s).ok()) {
    if (kept) kept->retake();
    return true;
  }
  if (kept) kept->restore();
  console("Error running " + std::string(archiver.program) + " on " + fname + ".." + outcome);
  return false;
}

void stamp(Run& run, const std::string& fname, const Archiver& archiver) {
  const std::string archive = node_temp::file_path(run.cfg.td, run.mn, fname);
  std::optional<dos::FileSnapshot> kept =
      restores_itself(archiver) ? std::nullopt : dos::FileSnapshot::take(archive);

  perform(step_inserting_logo);
  if (!run_step(run, archiver, archiver.comment(run, archive), fname, kept,
                "Sending it unchanged")) {
    w1out(word_stamp_failed);
    w2out(run, label_moved);
    return;
  }
  if (!text::toggle_on(run.cfg.ad)) {
    w1out(word_completed);
    w2out(run, label_logo);
    return;
  }
  perform(step_inserting_ad);
  if (!run_step(run, archiver, archiver.advertisement(run, archive), fname, kept,
                "Sending it without the AD File")) {
    w1out(word_stamp_failed);
    w2out(run, label_logo);
    return;
  }
  w1out(word_completed);
  w2out(run, label_logo_file);
}

}  // namespace

void fzip(Run& run, const std::string& fname) {
  stamp(run, fname, zip);
}

void farj(Run& run, const std::string& fname) {
  stamp(run, fname, arj);
}

}  // namespace stamper
