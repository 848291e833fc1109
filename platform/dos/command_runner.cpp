#include "platform/dos/command_runner.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/dos/copy_builtin.hpp"
#include "platform/dos/file.hpp"
#include "platform/dos/host_path.hpp"
#include "platform/dos/process.hpp"

namespace dos {

namespace {

bool is_executable_file(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

// `name` in `dir`: exact first, then case-blind in sorted order.
std::string find_in(const std::string& dir, std::string_view name) {
  const std::string exact = dir + "/" + std::string(name);
  if (is_executable_file(exact)) return exact;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return {};
  std::vector<std::string> found;
  while (const dirent* e = ::readdir(d)) {
    if (same_name_ignoring_case(e->d_name, name)) found.emplace_back(e->d_name);
  }
  ::closedir(d);
  std::sort(found.begin(), found.end());
  for (const std::string& f : found) {
    const std::string p = dir + "/" + f;
    if (is_executable_file(p)) return p;
  }
  return {};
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
  const int in = command.input() ? open_redirect(*command.input(), false) : null_fd;
  if (in == -1) {
    result.outcome = RunResult::Outcome::input_missing;
    result.err = errno;
    result.failure = Failure::of_errno(Failure::Kind::open_failed, errno, *command.input());
    return result;
  }
  int out = inherit_fd;
  if (command.output()) {
    out = open_redirect(*command.output(), true);
    if (out == -1) {
      result.outcome = RunResult::Outcome::output_failed;
      result.err = errno;
      result.failure = Failure::of_errno(Failure::Kind::open_failed, errno, *command.output());
      if (in >= 0) ::close(in);
      return result;
    }
  }

  ProcessSpec spec;
  spec.program = file;
  spec.arguments = args;
  spec.input_fd = in;
  // Messages of a program whose output is discarded go with it: they
  // would otherwise land on the node's status screen.
  spec.output_fd = out;
  spec.error_fd = out;
  spec.environment = command.environment();
  Process process = start_process(spec);
  if (in >= 0) ::close(in);
  if (out >= 0) ::close(out);
  const ProcessExit exit = process.wait(time_limit_s);
  result.failure = exit.failure;
  switch (exit.failure.kind) {
    case Failure::Kind::spawn_failed:
      result.outcome = RunResult::Outcome::spawn_failed;
      result.err = exit.failure.error;
      break;
    case Failure::Kind::timed_out:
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
      result.failure = Failure{Failure::Kind::exit_status, 0, 1, "COPY"};
      return result;
    }
    const std::string source = w[0].prefix + w[0].text;
    const CopyResult copied = copy_file(source, w[1].prefix + w[1].text);
    result.status = copied.ok ? 0 : 1;
    result.err = copied.err;
    // COPY ends as a program would, with the cause and the file it copied.
    if (!copied.ok) result.failure = Failure{Failure::Kind::exit_status, copied.err, 1, source};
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
  result.failure = Failure{Failure::Kind::not_found, 0, 0, command.name()};
  return result;
}

}  // namespace

std::string adapter_directory() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string exe(buf, static_cast<std::size_t>(n));
  const std::size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return {};
  return exe.substr(0, slash) + "/../libexec/pinwex";
}

std::string find_program(std::string_view name) {
  if (name.empty()) return {};
  if (name.find_first_of("\\/") != std::string_view::npos || name.find(':') == 1) {
    const auto host = host_path(name);
    return host && is_executable_file(*host) ? *host : std::string();
  }
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "";
  while (!dirs.empty()) {
    const std::size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    if (dir.empty()) dir.push_back('.');
    std::string found = find_in(dir, name);
    if (!found.empty()) return found;
  }
  return find_in(adapter_directory(), name);
}

RunResult SystemRunner::run(const Command& command, int time_limit_s) {
  const char* comspec = std::getenv("COMSPEC");
  if (comspec != nullptr && *comspec != '\0') {
    Command through = Command::program(comspec);
    for (const auto& [name, value] : command.environment()) through.environment(name, value);
    return spawn(comspec, {comspec, "/C", command.text()}, through, time_limit_s);
  }
  if (command.kind() == Command::Kind::builtin) return run_builtin(command);
  const std::string file = find_program(command.name());
  if (file.empty()) {
    RunResult result;
    result.outcome = RunResult::Outcome::not_found;
    result.status = 1;
    result.failure = Failure{Failure::Kind::not_found, 0, 0, command.name()};
    return result;
  }
  // A FIFO or device named as a file would keep the program waiting.
  for (const Command::Word& w : command.words()) {
    if (w.type == Command::Word::Type::path && names_special_file(w.text)) {
      RunResult result;
      result.outcome = RunResult::Outcome::input_missing;
      result.status = 1;
      result.err = EINVAL;
      result.failure = Failure{Failure::Kind::not_regular, EINVAL, 0, w.text};
      return result;
    }
  }
  return spawn(file, argument_words(command, command.name()), command, time_limit_s);
}

CommandRunner& system_runner() {
  static SystemRunner runner;
  return runner;
}

}  // namespace dos
