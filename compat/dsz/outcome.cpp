#include "compat/dsz/outcome.hpp"

#include "platform/dos/path_parts.hpp"

namespace dsz {

std::vector<Settled> settle(const std::vector<Offered>& offered, const ReportReader& report,
                            bool ended) {
  std::vector<Settled> out(offered.size());
  std::vector<bool> reported(offered.size(), false);
  std::size_t next = 0;  // the first file not yet reached by the report
  const auto& files = report.files();
  for (std::size_t r = 0; r < files.size() && next < offered.size(); ++r) {
    const FileReport& f = files[r];
    std::size_t k = next;
    while (k < offered.size() &&
           dos::host_name_part(offered[k].host) != dos::host_name_part(f.name))
      ++k;
    if (k == offered.size()) k = next;  // a name we cannot place: take the next in order
    // Files before it were passed over: lrzsz will not come back to them.
    for (std::size_t j = next; j < k; ++j) out[j].state = FileState::failed;
    next = k + 1;
    reported[k] = true;
    Settled& s = out[k];
    s.bytes = f.bytes;
    s.cps = f.bps;
    s.errors = f.retries;
    const bool last = r + 1 == files.size();
    if (f.complete && !f.skipped && f.bytes >= offered[k].size) {
      s.state = FileState::sent;
    } else if (!last || ended || f.complete) {
      s.state = FileState::failed;
    }
  }
  for (const std::string& name : report.not_opened()) {
    for (std::size_t k = 0; k < offered.size(); ++k) {
      if (!reported[k] && offered[k].host == name) out[k].state = FileState::failed;
    }
  }
  if (ended) {
    for (Settled& s : out) {
      if (s.state == FileState::pending) s.state = FileState::failed;
    }
  }
  return out;
}

}  // namespace dsz
