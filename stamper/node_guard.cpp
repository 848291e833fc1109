/*
 * Takes the per-node lock that keeps two runs off one node. The lock file lies beside the
 * configuration, so every node sharing it uses one file, and a held lock's descriptor is passed to
 * started programs through an environment variable.
 */
#include "stamper/node_guard.hpp"

#include <cerrno>
#include <cstdlib>

#include "platform/dos/host_path.hpp"
#include "platform/host/diagnostics.hpp"

namespace stamper {

// The lock file goes in the configuration's host folder: "/bbs/PINWEX.CFG" gives
// "/bbs/PINWEX.LCK"; a path without a slash gives the bare name; an unmapped drive gives empty.
std::string node_lock_file(const std::string& cfg_path) {
  const auto host = dos::host_path(cfg_path);
  if (!host) return {};
  const std::size_t slash = host->rfind('/');
  return slash == std::string::npos ? "PINWEX.LCK" : host->substr(0, slash + 1) + "PINWEX.LCK";
}

int handed_down_node_lock() {
  const char* v = std::getenv(node_lock_variable);
  if (v == nullptr || *v == '\0') return -1;
  char* end = nullptr;
  errno = 0;
  // The whole value must be decimal digits between 0 and 1048576 (1 << 20); "12x", "-1" or an
  // overflow all give -1.
  const long fd = std::strtol(v, &end, 10);
  if (errno != 0 || *end != '\0' || fd < 0 || fd > 1 << 20) return -1;
  return static_cast<int>(fd);
}

void hand_down(const host::NodeLock& lock) {
  // A negative descriptor means no lock is held, so nothing is handed down and the variable is
  // left as it was.
  if (lock.fd < 0) return;
  host::hand_down_node_lock(lock);
  ::setenv(node_lock_variable, std::to_string(lock.fd).c_str(), 1);
}

// strtol reads leading digits, so "02" and "2" both give 2.
long node_lock_index(const std::string& mn) {
  return std::strtol(mn.c_str(), nullptr, 10);
}

host::NodeLock guard_node(const std::string& cfg_path, const std::string& mn) {
  const std::string file = node_lock_file(cfg_path);
  // An unmapped drive yields a lock carrying only the unmapped-drive cause, which is also recorded
  // in the diagnostics.
  if (file.empty()) {
    host::NodeLock none;
    none.why = dos::unmapped(cfg_path);
    host::diagnose("taking the lock of node " + mn, none.why);
    return none;
  }
  // The handed-down descriptor lets a lock already held by a parent be recognised instead of
  // reported busy.
  host::NodeLock lock = host::take_node_lock(file, node_lock_index(mn), handed_down_node_lock());
  switch (lock.state) {
    case host::NodeLock::State::held:
      break;
    // A busy node is only recorded here; returning the lock leaves the refusal to the caller.
    case host::NodeLock::State::busy:
      host::diagnose("node " + mn + " is in use: another run holds its lock in " + file +
                     "; this run did not start");
      break;
    case host::NodeLock::State::unavailable:
      host::diagnose("taking the lock of node " + mn + " (the run goes on without it)", lock.why);
      break;
  }
  return lock;
}

}  // namespace stamper
