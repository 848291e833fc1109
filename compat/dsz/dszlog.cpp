#include "compat/dsz/dszlog.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/dos/host_path.hpp"
#include "platform/host/record_append.hpp"

namespace dsz {

std::string dszlog_line(const LogEntry& e) {
  // Widths as DSZ wrote them; wider values push the fields right, and
  // readers split on blanks, so nothing is ever cut.
  char head[128];
  std::snprintf(head, sizeof head, "%c %6lld %5ld bps %4lld cps %3d errors %5d %4d ", e.status,
                static_cast<long long>(e.bytes), e.speed_bps, static_cast<long long>(e.cps),
                e.errors, e.flow_stops, e.block_length);
  // Readers split on blanks and lines: a blank or control character in a
  // name (a caller's upload may carry any) must not shift or split the
  // fields.
  std::string name = host::controls_replaced(e.name, '_', e.name_bytes);
  for (char& c : name) {
    if (c == ' ') c = '_';
  }
  return head + name + " -1\r\n";
}

DszLog::DszLog() {
  if (const char* v = std::getenv("DSZLOG"); v && *v) path_ = v;
}

host::Failure DszLog::append(const LogEntry& entry) const {
  if (!on()) return {};
  if (dos::is_nul(path_)) return {};
  const auto where = dos::host_path(path_);
  if (!where) return dos::unmapped(path_);
  // Opened as the diagnostics log is: DSZ may run as root, and the log's
  // folder is often writable by others.
  return host::append_record(*where, dszlog_line(entry));
}

}  // namespace dsz
