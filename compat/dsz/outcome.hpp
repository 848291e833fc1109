#pragma once
// Which of the files handed to one lrzsz run went through, decided from
// its report (lrzsz_report.hpp) and nothing else. Files are matched to the
// report in order: lrzsz sends its arguments one after another and names
// each as it starts it (by its last path component), so the k-th file
// reported is the first file not yet reported whose name matches. A file
// counts as sent only when its closing line was seen with at least its
// whole size; a file passed over, skipped by the receiver, or still open
// when the report ended did not go.
#include <cstdint>
#include <string>
#include <vector>

#include "compat/dsz/lrzsz_report.hpp"

namespace dsz {

struct Offered {
  std::string host;       // the path lrzsz was given
  std::int64_t size = 0;  // its length when it was offered
};

enum class FileState { pending, sent, failed };

struct Settled {
  FileState state = FileState::pending;
  std::int64_t bytes = 0;  // bytes acknowledged (whole blocks for XMODEM/YMODEM)
  std::int64_t cps = 0;
  int errors = 0;  // errors lrzsz recovered from
};

// One entry per offered file. `ended`: the report is complete (lrzsz has
// exited), so whatever is still pending failed.
std::vector<Settled> settle(const std::vector<Offered>& offered, const ReportReader& report,
                            bool ended);

}  // namespace dsz
