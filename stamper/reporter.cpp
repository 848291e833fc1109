/*
 * Reporter turns a file route's progress and results into what the node shows. Step, file name and
 * "Working..." go to the status screen, and the file line goes to the caller's line. An Outcome or
 * a RunFileFailure becomes console text, caller-log entries, diagnostics and screen output. The
 * log and console methods make the file list active first, so the text they print lands in it.
 */
#include "stamper/reporter.hpp"

#include "platform/host/diagnostics.hpp"
#include "stamper/caller_log.hpp"
#include "stamper/console.hpp"
#include "stamper/pinwex_list.hpp"

namespace stamper {

void Reporter::perform(Step step) {
  screen_.perform(step);
}

void Reporter::file_name(const std::string& fname) {
  screen_.show_file_name(fname);
}

void Reporter::working() {
  screen_.w1out(word_working);
}

void Reporter::file_line(const std::string& fname) {
  line_.send_file_line(fname);
}

// The order is fixed: console text, every log code in turn, the cause, the status word, and last
// the label. The label comes last because it ends the row.
void Reporter::report(const Outcome& outcome) {
  if (!outcome.console.empty()) console(outcome.console);
  for (LogCode code : outcome.log) log(code);
  if (outcome.cause) host::diagnose(outcome.what, outcome.cause);
  if (outcome.word) screen_.w1out(*outcome.word);
  // The PINWEX.LST entry and "Processed" follow only when there is a label, since w2out moves the
  // cursor to the next row.
  if (outcome.label) {
    screen_.w2out(*outcome.label);
    list(outcome.path);
  }
}

// The diagnostics come first, then the log entry (whose own failure message prints before the
// console text), then the console text.
void Reporter::report(const RunFileFailure& failure) {
  if (failure.cause) {
    host::diagnose(failure.what, failure.cause);
  } else {
    host::diagnose(failure.what);
  }
  log(failure.log);
  console(failure.console);
}

void Reporter::list(const std::string& path) {
  // An empty Failure from pwx means the entry was written, and only then does the caller's line
  // get its closing "Processed".
  const host::Failure failed = pwx(path);
  if (!failed) {
    line_.finish_file_line();
    return;
  }
  // The caller's line stays at "Working..."; the run goes on.
  log(LogCode::writing_pinwex_list);
  console("Error opening PINWEX.LST");
  host::diagnose("adding " + path + " to PINWEX.LST", failed);
}

void Reporter::log(LogCode code, LogWriteText summary, int count) {
  // Its console messages land where the cursor stands: in the file list.
  screen_.activate_file_list();
  caller(run_, code, summary, count);
}

void Reporter::console(std::string_view text) {
  screen_.activate_file_list();
  stamper::console(text);
}

}  // namespace stamper
