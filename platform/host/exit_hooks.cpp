#include "platform/host/exit_hooks.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace host {

namespace {
constexpr int max_restorers = 8;
std::atomic<Restorer> restorers[max_restorers];
std::atomic<int> count{0};

void on_signal(int sig) {
  run_restorers();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}
}  // namespace

void on_exit_restore(Restorer restorer) {
  const int i = count.fetch_add(1);
  if (i < max_restorers) restorers[i].store(restorer);
}

void run_restorers() {
  const int n = count.load() < max_restorers ? count.load() : max_restorers;
  for (int i = n - 1; i >= 0; --i) {
    if (Restorer r = restorers[i].exchange(nullptr)) r();
  }
}

void install_exit_signals() {
  struct sigaction sa = {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(sig, &sa, nullptr);
  // A dead line and a full disk come back as errors from write().
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace host
