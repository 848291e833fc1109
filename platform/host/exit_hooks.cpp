/*
 * Keeps up to eight restorer functions and runs them, newest first, when the program ends normally
 * or by an ending signal. Either the handler runs them at once and re-raises, or, after
 * `defer_exit_signals`, it only notes the first signal and writes a byte to a pipe the program
 * polls, and `end_by_signal` ends the program later.
 */
#include "platform/host/exit_hooks.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace host {

const int ending_signals[ending_signal_count] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT};

namespace {
constexpr int max_restorers = 8;
std::atomic<Restorer> restorers[max_restorers];
std::atomic<int> count{0};

std::atomic<int> noted{0};
int noted_pipe[2] = {-1, -1};

void on_signal(int sig) {
  run_restorers();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void on_deferred_signal(int sig) {
  int none = 0;
  // The exchange from 0 keeps only the first signal. The pipe is non-blocking, so the handler
  // cannot block in write().
  if (noted.compare_exchange_strong(none, sig) && noted_pipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(noted_pipe[1], &byte, 1);
  }
}

void install(void (*handler)(int)) {
  struct sigaction sa = {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  for (int sig : ending_signals) ::sigaction(sig, &sa, nullptr);
  // A dead line and a full disk come back as errors from write().
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}
}  // namespace

void on_exit_restore(Restorer restorer) {
  // `count` keeps growing past eight; restorers beyond the eighth are dropped.
  const int i = count.fetch_add(1);
  if (i < max_restorers) restorers[i].store(restorer);
}

void run_restorers() {
  const int n = count.load() < max_restorers ? count.load() : max_restorers;
  for (int i = n - 1; i >= 0; --i) {
    // Each slot is emptied as it is read, so a restorer runs at most once even when a signal
    // interrupts a normal run of this loop.
    if (Restorer r = restorers[i].exchange(nullptr)) r();
  }
}

void install_exit_signals() {
  install(on_signal);
}

void defer_exit_signals() {
  // The pipe is made once. If it cannot be made, both ends stay -1: signals are still noted, but
  // `deferred_signal_fd` gives -1.
  if (noted_pipe[0] < 0 && ::pipe2(noted_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    noted_pipe[0] = noted_pipe[1] = -1;
  }
  install(on_deferred_signal);
}

int deferred_signal_fd() {
  return noted_pipe[0];
}

int deferred_signal() {
  return noted.load();
}

void end_by_signal(int sig) {
  run_restorers();
  ::signal(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);
}

}  // namespace host
