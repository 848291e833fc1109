#pragma once
// The one place where what the node does becomes visible: the status
// screen, the caller's line, PINWEX.LST, the caller log, the console and
// the sysop's diagnostics. Routes show their progress through it and
// hand it their Outcome at the end.
#include <string>
#include <string_view>

#include "stamper/caller_line.hpp"
#include "stamper/codes.hpp"
#include "stamper/outcome.hpp"
#include "stamper/progress.hpp"
#include "stamper/run.hpp"
#include "stamper/run_file_failure.hpp"
#include "stamper/status_screen.hpp"

namespace stamper {

class Reporter final : public Progress {
 public:
  Reporter(const Run& run, StatusScreen& screen, CallerLine& line)
      : run_(run), screen_(screen), line_(line) {}

  void perform(Step step) override;
  void file_name(const std::string& fname) override;
  void working() override;
  void file_line(const std::string& fname) override;

  // The end of a file's route: its console text, its caller-log entries,
  // its cause (diagnostics), the status word, then the label followed by
  // the PINWEX.LST entry and "Processed" on the caller's line.
  void report(const Outcome& outcome);
  // A file the run itself needs could not be used.
  void report(const RunFileFailure& failure);

  // One caller-log entry, `summary` choosing the text of a failed write.
  void log(LogCode code, LogWriteText summary = LogWriteText::entry, int count = 0);
  // A console message, in the file list once the screen is up.
  void console(std::string_view text);

 private:
  void list(const std::string& path);

  const Run& run_;
  StatusScreen& screen_;
  CallerLine& line_;
};

}  // namespace stamper
