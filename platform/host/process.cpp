#include "platform/host/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

#include "platform/host/exit_hooks.hpp"

extern char** environ;

namespace host {

namespace {

// The programs running now, so that a signal that ends us ends them too: a
// node killed mid-run leaves no archiver or transfer behind. A fixed table
// of atomics, because the restorer runs inside a signal handler.
constexpr int max_running = 8;
std::atomic<pid_t> running[max_running];

// Runs inside a signal handler: kill, waitpid and nanosleep only. The
// programs are waited for (two seconds, then SIGKILL), so that what one of
// them puts back as it ends (lrzsz its terminal mode) is done before our
// own restorers put the line back as we found it.
void stop_running() {
  for (auto& slot : running) {
    const pid_t pid = slot.load();
    if (pid > 0) ::kill(-pid, SIGTERM);
  }
  for (auto& slot : running) {
    const pid_t pid = slot.exchange(0);
    if (pid <= 0) continue;
    int wstatus = 0;
    pid_t r = 0;
    for (int i = 0; i < 200 && (r = ::waitpid(pid, &wstatus, WNOHANG)) == 0; ++i) {
      const timespec pause{0, 10 * 1000 * 1000};
      ::nanosleep(&pause, nullptr);
    }
    if (r == 0) {
      ::kill(-pid, SIGKILL);
      while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
      }
    }
  }
}

void track(pid_t pid) {
  static const bool registered = (on_exit_restore(stop_running), true);
  (void)registered;
  for (auto& slot : running) {
    pid_t empty = 0;
    if (slot.compare_exchange_strong(empty, pid)) return;
  }
}

void untrack(pid_t pid) {
  for (auto& slot : running) {
    pid_t expected = pid;
    if (slot.compare_exchange_strong(expected, 0)) return;
  }
}

// A descriptor that becomes readable when the child ends, so that a wait
// with a limit sleeps in poll() instead of polling waitpid. -1 on kernels
// without pidfd_open.
int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  const long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) {
    ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
  }
#else
  (void)pid;
#endif
  return -1;
}

int reap_blocking(pid_t pid) {
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  return wstatus;
}

// Waits up to `limit` for the child; true with its status when it ended.
bool reap_within(pid_t pid, int pidfd, std::chrono::milliseconds limit, int& wstatus) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    const pid_t r = ::waitpid(pid, &wstatus, WNOHANG);
    if (r == pid) return true;
    if (r < 0 && errno != EINTR) {
      wstatus = 0;
      return true;  // not our child any more: nothing left to wait for
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count() + 1, 1 << 30)));
    } else {
      std::this_thread::sleep_for(std::min(pause, left));
      pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
  }
}

}  // namespace

Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, 0)),
      pidfd_(std::exchange(other.pidfd_, -1)),
      program_(std::move(other.program_)),
      start_failure_(std::move(other.start_failure_)) {}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    if (running()) stop();
    release();
    pid_ = std::exchange(other.pid_, 0);
    pidfd_ = std::exchange(other.pidfd_, -1);
    program_ = std::move(other.program_);
    start_failure_ = std::move(other.start_failure_);
  }
  return *this;
}

Process::~Process() {
  if (running()) stop();
  release();
}

void Process::release() {
  if (pidfd_ >= 0) ::close(pidfd_);
  pidfd_ = -1;
}

ProcessExit Process::finish(int wstatus) {
  untrack(pid_);
  pid_ = 0;
  release();
  ProcessExit exit;
  if (WIFEXITED(wstatus)) {
    exit.status = WEXITSTATUS(wstatus);
    if (exit.status != 0)
      exit.failure = Failure{Failure::Kind::exit_status, 0, exit.status, program_};
  } else if (WIFSIGNALED(wstatus)) {
    exit.status = 128 + WTERMSIG(wstatus);
    exit.failure = Failure{Failure::Kind::signalled, 0, WTERMSIG(wstatus), program_};
  }
  return exit;
}

ProcessExit Process::wait(int time_limit_s) {
  if (!running()) return start_failure_;
  if (time_limit_s <= 0) return finish(reap_blocking(pid_));
  int wstatus = 0;
  if (reap_within(pid_, pidfd_, std::chrono::seconds(time_limit_s), wstatus)) {
    return finish(wstatus);
  }
  ProcessExit exit = stop();
  exit.status = 128 + SIGKILL;
  exit.failure = Failure{Failure::Kind::timed_out, 0, time_limit_s, program_};
  return exit;
}

std::optional<ProcessExit> Process::try_wait() {
  if (!running()) return start_failure_;
  int wstatus = 0;
  const pid_t r = ::waitpid(pid_, &wstatus, WNOHANG);
  if (r == 0 || (r < 0 && errno == EINTR)) return std::nullopt;
  return finish(r == pid_ ? wstatus : 0);
}

ProcessExit Process::stop() {
  if (!running()) return start_failure_;
  // The whole group: an interpreter's children go with it.
  ::kill(-pid_, SIGTERM);
  int wstatus = 0;
  if (!reap_within(pid_, pidfd_, std::chrono::seconds(2), wstatus)) {
    ::kill(-pid_, SIGKILL);
    wstatus = reap_blocking(pid_);
  }
  return finish(wstatus);
}

std::optional<unsigned long long> Process::io_count() const {
  if (!running()) return std::nullopt;
  const std::string path = "/proc/" + std::to_string(pid_) + "/io";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buf[512];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return std::nullopt;
  buf[n] = '\0';
  // "rchar: N\nwchar: M\n...": the characters read and written.
  unsigned long long rchar = 0;
  unsigned long long wchar = 0;
  if (std::sscanf(buf, "rchar: %llu wchar: %llu", &rchar, &wchar) != 2) return std::nullopt;
  return rchar + wchar;
}

std::size_t argument_room() {
  long most = ::sysconf(_SC_ARG_MAX);
  if (most <= 0) most = 128 * 1024;
  std::size_t used = 0;
  for (char** e = environ; *e != nullptr; ++e) used += std::strlen(*e) + 1 + sizeof(char*);
  const std::size_t margin = 16 * 1024;
  const auto total = static_cast<std::size_t>(most);
  return total > used + margin ? total - used - margin : 0;
}

Process start_process(const ProcessLaunch& launch) {
  Process process;
  process.program_ = launch.program;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int targets[3] = {launch.input_fd, launch.output_fd, launch.error_fd};
  for (int target = 0; target < 3; ++target) {
    const int fd = targets[target];
    if (fd == null_fd) {
      posix_spawn_file_actions_addopen(&actions, target, "/dev/null",
                                       target == 0 ? O_RDONLY : O_WRONLY, 0);
    } else if (fd >= 0) {
      // dup2 onto itself clears close-on-exec, so a descriptor of ours
      // that is already 0, 1 or 2 reaches the child too.
      posix_spawn_file_actions_adddup2(&actions, fd, target);
    }
  }
  if (!launch.folder.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, launch.folder.c_str());
  }

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  // Signals we ignore (SIGPIPE, SIGXFSZ) or catch are not so in the child.
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGXFSZ}) sigaddset(&defaults, sig);
  for (int sig : ending_signals) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // A new session also makes a new group, with the program as its leader.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (launch.new_session) {
    flags |= POSIX_SPAWN_SETSID;
  } else {
    posix_spawnattr_setpgroup(&attr, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attr, flags);

  std::vector<char*> argv;
  if (launch.arguments.empty()) {
    argv.push_back(const_cast<char*>(launch.program.c_str()));
  } else {
    argv.reserve(launch.arguments.size() + 1);
    for (const std::string& a : launch.arguments) argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);

  // Our environment, with the launch's own variables in place of ours.
  std::vector<std::string> settings;
  std::vector<char*> envp;
  char** env = environ;
  if (!launch.environment.empty()) {
    for (const auto& [name, value] : launch.environment) settings.push_back(name + "=" + value);
    for (char** e = environ; *e != nullptr; ++e) {
      const bool replaced =
          std::any_of(launch.environment.begin(), launch.environment.end(), [&](const auto& nv) {
            const std::string& n = nv.first;
            return std::strncmp(*e, n.c_str(), n.size()) == 0 && (*e)[n.size()] == '=';
          });
      if (!replaced) envp.push_back(*e);
    }
    for (std::string& s : settings) envp.push_back(s.data());
    envp.push_back(nullptr);
    env = envp.data();
  }

  // An ending signal that came between the start and the tracking would
  // leave the program running after us: held off until it is tracked
  // (the program itself starts with an empty mask).
  sigset_t ending, old_mask;
  sigemptyset(&ending);
  for (int sig : ending_signals) sigaddset(&ending, sig);
  ::pthread_sigmask(SIG_BLOCK, &ending, &old_mask);
  pid_t pid = 0;
  const bool look_up = launch.program.find('/') == std::string::npos;
  const int rc =
      look_up ? ::posix_spawnp(&pid, launch.program.c_str(), &actions, &attr, argv.data(), env)
              : ::posix_spawn(&pid, launch.program.c_str(), &actions, &attr, argv.data(), env);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc == 0) track(pid);
  ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  if (rc != 0) {
    process.start_failure_.failure = Failure{Failure::Kind::spawn_failed, rc, 0, launch.program};
    process.start_failure_.status = 127;
    return process;
  }
  process.pid_ = pid;
  process.pidfd_ = open_pidfd(pid);
  return process;
}

ProcessExit run_process(const ProcessLaunch& launch, int time_limit_s) {
  return start_process(launch).wait(time_limit_s);
}

}  // namespace host
