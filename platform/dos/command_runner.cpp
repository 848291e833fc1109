#include "platform/dos/command_runner.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/dos/copy_builtin.hpp"
#include "platform/dos/exit_hooks.hpp"
#include "platform/dos/file.hpp"
#include "platform/dos/host_path.hpp"

extern char** environ;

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

// The program running now, so that a signal that ends us ends it too: a
// node killed mid-run leaves no archiver behind.
std::atomic<pid_t> running_child{0};

void stop_running_child() {
  const pid_t pid = running_child.load();
  if (pid > 0) ::kill(-pid, SIGTERM);
}

RunResult wait_for(pid_t pid, int time_limit_s) {
  RunResult result;
  int wstatus = 0;
  if (time_limit_s <= 0) {
    while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
  } else {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(time_limit_s);
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
      const pid_t r = ::waitpid(pid, &wstatus, WNOHANG);
      if (r == pid) break;
      if (r < 0 && errno != EINTR) break;
      if (std::chrono::steady_clock::now() >= deadline) {
        // Stop the whole group: an interpreter's children go with it.
        ::kill(-pid, SIGTERM);
        for (int i = 0; i < 100 && ::waitpid(pid, &wstatus, WNOHANG) == 0; ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(-pid, SIGKILL);
        while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
        }
        result.outcome = RunResult::Outcome::timed_out;
        result.status = 128 + SIGKILL;
        return result;
      }
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
  }
  if (WIFEXITED(wstatus)) {
    result.status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    result.status = 128 + WTERMSIG(wstatus);
  }
  return result;
}

RunResult spawn(const std::string& file, const std::vector<std::string>& args,
                const Command& command, int time_limit_s) {
  RunResult result;
  const int in = command.input() ? open_redirect(*command.input(), false)
                                 : ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    result.outcome = RunResult::Outcome::input_missing;
    result.err = errno;
    return result;
  }
  int out = -1;
  if (command.output()) {
    out = open_redirect(*command.output(), true);
    if (out < 0) {
      result.outcome = RunResult::Outcome::output_failed;
      result.err = errno;
      ::close(in);
      return result;
    }
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in, 0);
  if (out >= 0) {
    // Messages of a program whose output is discarded go with it: they
    // would otherwise land on the node's status screen.
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, out, 2);
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  // Signals we ignore (SIGPIPE, SIGHUP) are not ignored in the child.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  sigaddset(&defaults, SIGHUP);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // Our environment, with the command's own variables in place of ours.
  std::vector<std::string> settings;
  for (const auto& [name, value] : command.environment()) settings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) {
    const bool replaced = std::any_of(
        command.environment().begin(), command.environment().end(), [&](const auto& nv) {
          const std::string& n = nv.first;
          return std::strncmp(*e, n.c_str(), n.size()) == 0 && (*e)[n.size()] == '=';
        });
    if (!replaced) envp.push_back(*e);
  }
  for (std::string& s : settings) envp.push_back(s.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, file.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(in);
  if (out >= 0) ::close(out);
  if (rc != 0) {
    result.outcome = RunResult::Outcome::spawn_failed;
    result.err = rc;
    return result;
  }
  static const bool registered = (on_exit_restore(stop_running_child), true);
  (void)registered;
  running_child.store(pid);
  result = wait_for(pid, time_limit_s);
  running_child.store(0);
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
      return result;
    }
    const CopyResult copied = copy_file(w[0].prefix + w[0].text, w[1].prefix + w[1].text);
    result.status = copied.ok ? 0 : 1;
    result.err = copied.err;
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
    return result;
  }
  // A FIFO or device named as a file would keep the program waiting.
  for (const Command::Word& w : command.words()) {
    if (w.type == Command::Word::Type::path && names_special_file(w.text)) {
      return {RunResult::Outcome::input_missing, 1, EINVAL};
    }
  }
  return spawn(file, argument_words(command, command.name()), command, time_limit_s);
}

CommandRunner& system_runner() {
  static SystemRunner runner;
  return runner;
}

}  // namespace dos
