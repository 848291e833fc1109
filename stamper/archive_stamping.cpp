#include "stamper/archive_stamping.hpp"

#include <optional>

#include "compat/pkzip/pkzip_command.hpp"
#include "platform/dos/command.hpp"
#include "platform/dos/command_runner.hpp"
#include "platform/dos/file.hpp"
#include "platform/dos/file_snapshot.hpp"
#include "platform/dos/host_path.hpp"
#include "platform/host/diagnostics.hpp"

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
  return dos::runs_our_adapter(archiver.program);
}

// Runs one archiver command. On failure the archive is put back as it was
// before this command, and the outcome names the file and the program on
// the console and keeps the runner's cause. An archive that cannot be put
// back may be damaged: it is left out of the list, its row unfinished.
std::optional<Outcome> run_step(const Run& run, const ListedFile& file, const Archiver& archiver,
                                const dos::Command& command, std::optional<dos::FileSnapshot>& kept,
                                Label label, const char* how_sent) {
  host::Failure failed = run.runner->run(command, run.archiver_time_limit);
  if (!failed) {
    // Without a copy a later failure cannot be undone: the sysop learns why.
    if (kept) {
      if (const host::Failure why = kept->retake())
        host::diagnose("keeping " + file.name + " as " + archiver.program + " left it", why);
    }
    return std::nullopt;
  }
  const std::string running = "running " + command.text();
  if (kept) {
    if (host::Failure why = kept->restore()) {
      host::diagnose(running, failed);
      Outcome o;
      o.word = word_stamp_failed;
      o.console =
          "Error running " + std::string(archiver.program) + " on " + file.name + "..Bypassing";
      o.what = "putting back " + file.name + " as it was";
      o.cause = std::move(why);
      return o;
    }
  }
  Outcome o = finished(word_stamp_failed, label, file.copy);
  o.console =
      "Error running " + std::string(archiver.program) + " on " + file.name + ".." + how_sent;
  o.what = running;
  o.cause = std::move(failed);
  return o;
}

Outcome stamp(const Run& run, const ListedFile& file, Progress& progress,
              const Archiver& archiver) {
  const std::string& archive = file.copy;
  std::optional<dos::FileSnapshot> kept;
  if (!restores_itself(archiver)) {
    host::Failure why;
    if (auto taken = dos::FileSnapshot::take(archive, why)) {
      kept.emplace(std::move(*taken));
    } else {
      host::diagnose("keeping " + file.name + " before " + archiver.program + " runs", why);
    }
  }

  progress.perform(step_inserting_logo);
  if (auto failed = run_step(run, file, archiver, archiver.comment(run, archive), kept, label_moved,
                             "Sending it unchanged")) {
    return *failed;
  }
  if (!run.opts.ad) return finished(word_completed, label_logo, archive);
  progress.perform(step_inserting_ad);
  if (auto failed = run_step(run, file, archiver, archiver.advertisement(run, archive), kept,
                             label_logo, "Sending it without the AD File")) {
    return *failed;
  }
  return finished(word_completed, label_logo_file, archive);
}

}  // namespace

bool archivers_as_programs(const char* value) {
  return value != nullptr && dos::same_name_ignoring_case(value, "programs");
}

Outcome fzip(const Run& run, const ListedFile& file, Progress& progress) {
  // Our pkzip runs inside pinwex: starting it costs more than its edit.
  static const bool inside = (dos::run_adapter_in_process("pkzip", pkzip::command), true);
  (void)inside;
  return stamp(run, file, progress, zip);
}

Outcome farj(const Run& run, const ListedFile& file, Progress& progress) {
  return stamp(run, file, progress, arj);
}

}  // namespace stamper
