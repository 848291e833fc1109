/*
 * Starts helper processes with posix_spawnp and stops them. PtyPair runs socat to make two joined
 * ptys whose links appear at com_a and com_b, and waits for both links. Background runs a program
 * with a device opened as its standard input and output and its standard error in a file. Each
 * destructor stops a child still running with SIGTERM, then SIGKILL, through `reap`, which polls
 * waitpid without blocking against a deadline.
 */
#include "tests/support/pty_pair.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "tests/support/node.hpp"

extern char** environ;

namespace testsupport {

namespace {

pid_t spawn(const std::vector<std::string>& argv, posix_spawn_file_actions_t* fa) {
  std::vector<std::string> args = argv;
  std::vector<char*> ptrs;
  for (auto& a : args) ptrs.push_back(a.data());
  ptrs.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp searches PATH, so "socat" is found by name; the test's environment is passed
  // unchanged.
  const int rc = ::posix_spawnp(&pid, ptrs[0], fa, nullptr, ptrs.data(), environ);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
  return pid;
}

// Waits for `pid` up to `timeout_s`; its exit code, or -1 while it runs.
int reap(pid_t pid, int timeout_s) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    // Same coding as `run`: 128 + signal for a killed child.
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // A waitpid error other than EINTR, such as no such child, gives 255 so callers stop waiting.
    if (r < 0 && errno != EINTR) return 255;
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void stop(pid_t pid) {
  ::kill(pid, SIGTERM);
  // Ten seconds for SIGTERM to work before SIGKILL, and ten more to reap after it.
  if (reap(pid, 10) < 0) {
    ::kill(pid, SIGKILL);
    reap(pid, 10);
  }
}

}  // namespace

PtyPair::PtyPair(const std::string& dir) : a_(dir + "/com_a"), b_(dir + "/com_b") {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  // raw and echo=0 make each end pass bytes unchanged and echo nothing back.
  pid_ = spawn({"socat", "pty,raw,echo=0,link=" + a_, "pty,raw,echo=0,link=" + b_}, &fa);
  posix_spawn_file_actions_destroy(&fa);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!file_exists(a_) || !file_exists(b_)) {
    // A zero-second reap that returns an exit code means socat has already ended, so the links
    // will never come.
    if (std::chrono::steady_clock::now() >= deadline || reap(pid_, 0) >= 0) {
      throw std::runtime_error("socat did not make the linked ptys");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

PtyPair::~PtyPair() {
  if (pid_ > 0) stop(pid_);
}

Background::Background(const std::vector<std::string>& argv, const std::string& device,
                       const std::string& cwd, const std::string& err_path) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // O_NOCTTY keeps the device from becoming the child's controlling terminal; standard output is a
  // copy of this descriptor, so both share one open file.
  posix_spawn_file_actions_addopen(&fa, 0, device.c_str(), O_RDWR | O_NOCTTY, 0);
  posix_spawn_file_actions_adddup2(&fa, 0, 1);
  // The error file is truncated at each start.
  posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  pid_ = spawn(argv, &fa);
  posix_spawn_file_actions_destroy(&fa);
}

Background::~Background() {
  // `code_` below zero means the program has not been seen to end, so one already reaped by `wait`
  // is not signalled.
  if (pid_ > 0 && code_ < 0) stop(pid_);
}

int Background::wait(int timeout_s) {
  // Once known, the code is kept and returned again, since a reaped process cannot be waited for a
  // second time.
  if (code_ < 0) code_ = reap(pid_, timeout_s);
  return code_;
}

}  // namespace testsupport
