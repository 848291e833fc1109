#pragma once
// A file-size limit for one action of a test: a write past it fails with
// EFBIG, as on a full disk, instead of ending the program.
#include <signal.h>
#include <sys/resource.h>

namespace dostest {

template <typename F>
auto under_size_limit(rlim_t limit, F action) {
  struct sigaction ignore {
  }, before_action{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &before_action);
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit limited = old_limit;
  limited.rlim_cur = limit;
  ::setrlimit(RLIMIT_FSIZE, &limited);
  auto result = action();
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::sigaction(SIGXFSZ, &before_action, nullptr);
  return result;
}

}  // namespace dostest
