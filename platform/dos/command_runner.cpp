#include "platform/dos/command_runner.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/dos/copy_builtin.hpp"
#include "platform/dos/file.hpp"
#include "platform/dos/folder_listing.hpp"
#include "platform/dos/host_path.hpp"
#include "platform/host/diagnostics.hpp"
#include "platform/host/process.hpp"

namespace dos {

namespace {

// access() first: for the usual miss it is the only system call.
bool is_executable_file(const std::string& p) {
  struct stat st;
  return ::access(p.c_str(), X_OK) == 0 && ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A case-blind match for `name` in `dir`, first in sorted order; empty if
// none (or the folder cannot be listed).
std::string find_case_blind(const std::string& dir, std::string_view name) {
  for (const std::string& f : case_blind_matches(dir, name)) {
    const std::string p = dir + "/" + f;
    if (is_executable_file(p)) return p;
  }
  return {};
}

// The folders searched for a program: PATH's (an empty entry is the
// current folder), then our adapters'.
std::vector<std::string> search_folders() {
  std::vector<std::string> folders;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "";
  while (!dirs.empty()) {
    const std::size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    if (dir.empty()) dir.push_back('.');
    folders.push_back(std::move(dir));
  }
  folders.push_back(adapter_directory());
  return folders;
}

// Opens a redirection target for the child; -1 with errno on failure.
int open_redirect(const std::string& dos_path, bool output) {
  if (!output) return open_input_descriptor(dos_path);  // a regular file only: no FIFO waits
  const auto host = host_path(dos_path);
  if (!host) {
    errno = ENOENT;
    return -1;
  }
  const int flags = output ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY;
  return ::open(host->c_str(), flags | O_CLOEXEC, 0666);
}

// Runs a program found on disk with the command's redirections; the
// descriptors opened here are closed once the child holds its copies.
RunResult spawn(const std::string& file, const std::vector<std::string>& args,
                const Command& command, int time_limit_s) {
  RunResult result;
  const int in = command.input() ? open_redirect(*command.input(), false) : host::null_fd;
  if (in == -1) {
    result.outcome = RunResult::Outcome::input_missing;
    result.err = errno;
    result.failure =
        host::Failure::of_errno(host::Failure::Kind::open_failed, errno, *command.input());
    return result;
  }
  int out = host::inherit_fd;
  if (command.output()) {
    out = open_redirect(*command.output(), true);
    if (out == -1) {
      result.outcome = RunResult::Outcome::output_failed;
      result.err = errno;
      result.failure =
          host::Failure::of_errno(host::Failure::Kind::open_failed, errno, *command.output());
      if (in >= 0) ::close(in);
      return result;
    }
  }

  host::ProcessLaunch launch;
  launch.program = file;
  launch.arguments = args;
  launch.input_fd = in;
  // Messages of a program whose output is discarded go with it: they
  // would otherwise land on the node's status screen.
  launch.output_fd = out;
  launch.error_fd = out;
  launch.environment = command.environment();
  host::Process process = host::start_process(launch);
  if (in >= 0) ::close(in);
  if (out >= 0) ::close(out);
  const host::ProcessExit exit = process.wait(time_limit_s);
  result.failure = exit.failure;
  switch (exit.failure.kind) {
    case host::Failure::Kind::spawn_failed:
      result.outcome = RunResult::Outcome::spawn_failed;
      result.err = exit.failure.error;
      break;
    case host::Failure::Kind::timed_out:
      result.outcome = RunResult::Outcome::timed_out;
      result.status = exit.status;
      break;
    default:
      result.status = exit.status;
      break;
  }
  return result;
}

}  // namespace

std::vector<std::string> argument_words(const Command& command, const std::string& argv0) {
  std::vector<std::string> args{argv0};
  for (const Command::Word& w : command.words()) {
    if (w.type == Command::Word::Type::path) {
      const auto host = host_path(w.text);
      args.push_back(w.prefix + (host ? *host : w.text));
    } else {
      args.push_back(w.prefix + w.text);
    }
  }
  return args;
}

namespace {

RunResult run_builtin(const Command& command) {
  RunResult result;
  if (same_name_ignoring_case(command.name(), "copy")) {
    const auto& w = command.words();
    if (w.size() < 2) {
      result.status = 1;
      result.failure = host::Failure{host::Failure::Kind::exit_status, 0, 1, "COPY"};
      return result;
    }
    const std::string source = w[0].prefix + w[0].text;
    const CopyResult copied = copy_file(source, w[1].prefix + w[1].text);
    result.status = copied.ok ? 0 : 1;
    result.err = copied.err;
    // COPY ends as a program would, with the file it copied, the system's
    // reason and the host file or folder that reason is about.
    if (!copied.ok) {
      const host::Failure& why = copied.failure;
      std::string subject = source;
      if (!why.subject.empty() && why.subject != source) {
        subject += " (" + std::string(host::kind_name(why.kind)) + " " + why.subject + ")";
      }
      result.failure =
          host::Failure{host::Failure::Kind::exit_status, copied.err, 1, std::move(subject)};
    }
    return result;
  }
  if (same_name_ignoring_case(command.name(), "cls")) {
    if (!command.output() && ::isatty(1)) {
      static const char clear[] = "\x1b[H\x1b[2J";
      [[maybe_unused]] const ssize_t n = ::write(1, clear, sizeof clear - 1);
    }
    return result;
  }
  result.outcome = RunResult::Outcome::not_found;
  result.status = 1;
  result.failure = host::Failure{host::Failure::Kind::not_found, 0, 0, command.name()};
  return result;
}

}  // namespace

namespace {

struct InProcess {
  std::mutex mutex;
  std::map<std::string, InProcessAdapter, std::less<>> adapters;
};

InProcess& in_process() {
  static InProcess registry;
  return registry;
}

struct Inside {
  std::string name;
  InProcessAdapter adapter = nullptr;
};

// The adapter to run inside this process for the program `file` the
// lookup found; none when `file` is not one of ours that has one.
Inside in_process_adapter(const std::string& file) {
  if (archivers_run_as_programs()) return {};
  InProcess& r = in_process();
  const std::lock_guard<std::mutex> hold(r.mutex);
  for (const auto& [name, adapter] : r.adapters) {
    if (same_file(file, adapter_directory() + "/" + name)) return {name, adapter};
  }
  return {};
}

// As spawn() runs a program, with the adapter called in its place.
RunResult run_inside(const Inside& inside, const std::string& file, const Command& command) {
  RunResult result;
  const int in = command.input() ? open_redirect(*command.input(), false)
                                 : ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (in == -1) {
    result.outcome = RunResult::Outcome::input_missing;
    result.err = errno;
    result.failure = host::Failure::of_errno(host::Failure::Kind::open_failed, errno,
                                             command.input() ? *command.input() : "/dev/null");
    return result;
  }
  int out = 1;
  int err = 2;
  if (command.output()) {
    out = open_redirect(*command.output(), true);
    if (out == -1) {
      result.outcome = RunResult::Outcome::output_failed;
      result.err = errno;
      result.failure =
          host::Failure::of_errno(host::Failure::Kind::open_failed, errno, *command.output());
      ::close(in);
      return result;
    }
    // Messages of a program whose output is discarded go with it.
    err = out;
  }
  std::vector<std::string> args = argument_words(command, command.name());
  args.erase(args.begin());
  {
    const host::DiagnosticsAs named(inside.name);
    result.status = inside.adapter(args, in, out, err);
  }
  ::close(in);
  if (command.output()) ::close(out);
  if (result.status != 0)
    result.failure = host::Failure{host::Failure::Kind::exit_status, 0, result.status, file};
  return result;
}

}  // namespace

void run_adapter_in_process(std::string_view name, InProcessAdapter adapter) {
  InProcess& r = in_process();
  const std::lock_guard<std::mutex> hold(r.mutex);
  if (adapter == nullptr) {
    r.adapters.erase(std::string(name));
  } else {
    r.adapters.insert_or_assign(std::string(name), adapter);
  }
}

namespace {
std::atomic<bool> archivers_as_programs{false};
}  // namespace

void run_archivers_as_programs(bool on) {
  archivers_as_programs = on;
}

bool archivers_run_as_programs() {
  return comspec() || archivers_as_programs;
}

std::optional<std::string> comspec() {
  const char* value = std::getenv("COMSPEC");
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

bool runs_our_adapter(std::string_view name) {
  if (comspec()) return false;
  return same_file(locate_program(name), adapter_directory() + "/" + std::string(name));
}

std::string adapter_directory() {
  // Where we run from does not change during a run.
  static const std::string folder = [] {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    std::string exe(buf, static_cast<std::size_t>(n));
    const std::size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return std::string();
    return exe.substr(0, slash) + "/../libexec/pinwex";
  }();
  return folder;
}

std::string find_program(std::string_view name) {
  if (name.empty()) return {};
  if (name.find_first_of("\\/") != std::string_view::npos || name.find(':') == 1) {
    const auto host = host_path(name);
    return host && is_executable_file(*host) ? *host : std::string();
  }
  const std::vector<std::string> folders = search_folders();
  // The exact name first, one access() per folder, before any folder is
  // listed. A case-blind match in an earlier folder still wins, as on DOS
  // (a name is the same whatever its case), so only the folders before
  // the exact one are listed; without an exact name, all of them.
  std::size_t exact_at = folders.size();
  std::string exact;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    exact = folders[i] + "/" + std::string(name);
    if (is_executable_file(exact)) {
      exact_at = i;
      break;
    }
  }
  for (std::size_t i = 0; i < exact_at; ++i) {
    std::string found = find_case_blind(folders[i], name);
    if (!found.empty()) return found;
  }
  return exact_at < folders.size() ? exact : std::string();
}

std::string SystemRunner::locate(std::string_view name) {
  const std::lock_guard<std::mutex> hold(mutex_);
  const char* path = std::getenv("PATH");
  const std::string_view now = path ? path : "";
  if (now != path_) {
    // A new PATH (a test's, or a program that changes its own) starts over.
    found_.clear();
    path_ = std::string(now);
  }
  const auto kept = found_.find(name);
  if (kept != found_.end()) return kept->second;
  std::string file = find_program(name);
  found_.emplace(std::string(name), file);
  return file;
}

RunResult SystemRunner::run(const Command& command, int time_limit_s) {
  if (const auto interpreter = comspec()) {
    Command through = Command::program(*interpreter);
    for (const auto& [name, value] : command.environment()) through.environment(name, value);
    return spawn(*interpreter, {*interpreter, "/C", command.text()}, through, time_limit_s);
  }
  if (command.kind() == Command::Kind::builtin) return run_builtin(command);
  const std::string file = locate(command.name());
  if (file.empty()) {
    RunResult result;
    result.outcome = RunResult::Outcome::not_found;
    result.status = 1;
    result.failure = host::Failure{host::Failure::Kind::not_found, 0, 0, command.name()};
    return result;
  }
  // A FIFO or device named as a file would keep the program waiting.
  for (const Command::Word& w : command.words()) {
    if (w.type == Command::Word::Type::path && names_special_file(w.text)) {
      return {RunResult::Outcome::input_missing, 1, EINVAL,
              host::Failure{host::Failure::Kind::not_regular, EINVAL, 0, w.text}};
    }
  }
  if (const Inside inside = in_process_adapter(file); inside.adapter) {
    return run_inside(inside, file, command);
  }
  return spawn(file, argument_words(command, command.name()), command, time_limit_s);
}

namespace {
SystemRunner& the_system_runner() {
  static SystemRunner runner;
  return runner;
}
}  // namespace

CommandRunner& system_runner() {
  return the_system_runner();
}

std::string locate_program(std::string_view name) {
  return the_system_runner().locate(name);
}

}  // namespace dos
