#pragma once
// Running a Command. With COMSPEC set, its text() goes to that interpreter
// as "$COMSPEC /C text", as on DOS. Otherwise the layer runs the value
// itself, never through /bin/sh: COPY and CLS are built in; any other
// program is looked up case-blind on PATH, then among our adapters, and
// started with an argument vector. Standard input is nul unless the
// command redirects it, so no outside program can wait for a key.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/command.hpp"
#include "platform/host/failure.hpp"

namespace dos {

// The seam where tests put a recording runner in place of the system.
class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // Runs the command and waits for its end (time_limit_s 0: as long as it
  // takes). None when it ran and ended with status 0; otherwise why not:
  // the program missing, a redirection's file, the exit status or signal,
  // the time limit, or for COPY the file and the system's reason.
  virtual host::Failure run(const Command& command, int time_limit_s = 0) = 0;
};

class SystemRunner final : public CommandRunner {
 public:
  host::Failure run(const Command& command, int time_limit_s = 0) override;

  // find_program's answer for `name`, found once and kept (a miss too):
  // a batch runs the same two archivers for every file. Kept answers are
  // dropped when PATH changes.
  std::string locate(std::string_view name);

 private:
  std::mutex mutex_;
  std::string path_;
  std::map<std::string, std::string, std::less<>> found_;
};

// The runner the programs use unless a test sets another.
CommandRunner& system_runner();

// One of our adapters run inside this process: the words after its name
// (path words as host paths), its standard input, where its output and
// its complaints go; returns its exit status.
using InProcessAdapter = int (*)(const std::vector<std::string>& args, int input_fd, int output_fd,
                                 int error_fd);

// From now on a command whose program the lookup finds among our adapters
// under `name` runs inside this process, with the same words,
// redirections and exit status, and no process started. A program of that
// name earlier on PATH is still started, and so is every program when
// archivers_run_as_programs(). A null adapter ends it.
void run_adapter_in_process(std::string_view name, InProcessAdapter adapter);

// The sysop's switch for every archive, set by the program's main: on, the
// archivers the lookup finds (pkzip, arj) run as programs, never our
// editors inside this process. A set COMSPEC does the same, since that
// interpreter decides what each command runs.
void run_archivers_as_programs(bool on);
bool archivers_run_as_programs();

// The interpreter COMSPEC names, when it is set: every command's text then
// goes to it, and it decides what runs.
std::optional<std::string> comspec();

// True when a command naming program `name` runs our adapter of that
// name (started or inside): no COMSPEC, and the lookup finds ours first.
bool runs_our_adapter(std::string_view name);

// The folder holding our adapters (pkzip, dsz): ../libexec/pinwex beside
// the running program.
std::string adapter_directory();

// The argument vector a program receives, argv0 first: one entry per word,
// path words as host paths after their prefix.
std::vector<std::string> argument_words(const Command& command, const std::string& argv0);

// Looks a program up as the interpreter does: case-blind on PATH, then
// among the adapters; a program earlier in that order wins. The exact name
// is tried in every folder before any folder is listed. Empty when it is
// nowhere.
std::string find_program(std::string_view name);

// The program system_runner() runs for `name`: find_program's answer as
// that runner keeps it for the run. For deciding per file which program
// will run, without searching PATH again for every file.
std::string locate_program(std::string_view name);

}  // namespace dos
