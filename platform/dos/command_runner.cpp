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

// The files a command's "<" and ">" name, open for one run. Standard
// input is nul unless redirected, so that no program can wait for a key;
// the input is opened by File::open's rule (a regular file or nul, never
// a FIFO that would wait for a writer). Closed when the run is over.
class Redirections {
 public:
  Redirections() = default;
  Redirections(const Redirections&) = delete;
  Redirections& operator=(const Redirections&) = delete;
  ~Redirections() { close(); }

  host::Failure open(const Command& command) {
    host::Failure why;
    auto input = File::open(command.input() ? *command.input() : "nul", Mode::read, why);
    if (!input) return why;
    input_ = input->release();
    if (!command.output()) return {};
    const auto host = host_path(*command.output());
    if (!host) {
      return unmapped(*command.output());
    }
    output_ = ::open(host->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (output_ < 0) return host::Failure::of_errno(host::Failure::Kind::open_failed, errno, *host);
    return {};
  }
  int input() const { return input_; }
  // -1 when the command does not redirect its output.
  int output() const { return output_; }
  void close() {
    if (input_ >= 0) ::close(input_);
    if (output_ >= 0) ::close(output_);
    input_ = output_ = -1;
  }

 private:
  int input_ = -1;
  int output_ = -1;
};

// Runs a program found on disk with the command's redirections; the
// descriptors opened here are closed once the child holds its copies.
host::Failure spawn(const std::string& file, const std::vector<std::string>& args,
                    const Command& command, int time_limit_s) {
  Redirections files;
  if (host::Failure why = files.open(command)) return why;
  host::ProcessLaunch launch;
  launch.program = file;
  launch.arguments = args;
  launch.input_fd = files.input();
  // Messages of a program whose output is discarded go with it: they
  // would otherwise land on the node's status screen.
  launch.output_fd = files.output() >= 0 ? files.output() : host::inherit_fd;
  launch.error_fd = launch.output_fd;
  launch.environment = command.environment();
  host::Process process = host::start_process(launch);
  files.close();
  return process.wait(time_limit_s).failure;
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

host::Failure run_builtin(const Command& command) {
  if (same_name_ignoring_case(command.name(), "copy")) {
    const auto& w = command.words();
    if (w.size() < 2) return host::Failure{host::Failure::Kind::exit_status, 0, 1, "COPY"};
    // COPY's own account: the file it could not read or write and why.
    return copy_file(w[0].prefix + w[0].text, w[1].prefix + w[1].text);
  }
  if (same_name_ignoring_case(command.name(), "cls")) {
    if (!command.output() && ::isatty(1)) {
      static const char clear[] = "\x1b[H\x1b[2J";
      [[maybe_unused]] const ssize_t n = ::write(1, clear, sizeof clear - 1);
    }
    return {};
  }
  return host::Failure{host::Failure::Kind::not_found, 0, 0, command.name()};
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
host::Failure run_inside(const Inside& inside, const std::string& file, const Command& command) {
  Redirections files;
  if (host::Failure why = files.open(command)) return why;
  // Messages of a program whose output is discarded go with it.
  const int out = files.output() >= 0 ? files.output() : 1;
  const int err = files.output() >= 0 ? files.output() : 2;
  std::vector<std::string> args = argument_words(command, command.name());
  args.erase(args.begin());
  int status = 0;
  {
    const host::DiagnosticsAs named(inside.name);
    status = inside.adapter(args, files.input(), out, err);
  }
  if (status == 0) return {};
  return host::Failure{host::Failure::Kind::exit_status, 0, status, file};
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

host::Failure SystemRunner::run(const Command& command, int time_limit_s) {
  if (const auto interpreter = comspec()) {
    Command through = Command::program(*interpreter);
    for (const auto& [name, value] : command.environment()) through.environment(name, value);
    return spawn(*interpreter, {*interpreter, "/C", command.text()}, through, time_limit_s);
  }
  if (command.kind() == Command::Kind::builtin) return run_builtin(command);
  const std::string file = locate(command.name());
  if (file.empty()) return host::Failure{host::Failure::Kind::not_found, 0, 0, command.name()};
  // A FIFO or device named as a file would keep the program waiting.
  for (const Command::Word& w : command.words()) {
    if (w.type == Command::Word::Type::path && names_special_file(w.text)) {
      return host::Failure{host::Failure::Kind::not_regular, EINVAL, 0, w.text};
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
