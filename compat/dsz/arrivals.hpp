#pragma once
// What a receive brought, judged from the files that lie in the staging
// folder (platform/dos/staging_folder.hpp) and lrzsz's report together.
// The folder is the evidence that a file is there and how long it is; the
// report is the evidence that it was closed whole. lrzsz prints the
// sender's names raw, so a name may carry line ends and the text of a
// report line: a file counts only when it lies in the folder under its
// name, with the very size a closing line under that name gave. A name
// in the report with no file behind it is a file that did not arrive.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compat/dsz/lrzsz_report.hpp"

namespace dsz {

struct Landed {
  std::string name;  // as it lies in the staging folder
  std::int64_t size = 0;
  bool regular = true;  // a plain file (not a folder, link or FIFO)
};

struct Arrival {
  std::string name;        // as it lies, or as reported when nothing lies under it
  bool landed = false;     // a file lies under the name
  bool whole = false;      // closed whole by the report, at the size it has
  std::int64_t bytes = 0;  // its size when it landed, else 0
  std::int64_t cps = 0;
  int errors = 0;
};

// In the order lrzsz reported them; files it never named come last.
std::vector<Arrival> arrivals(const std::vector<FileReport>& reported,
                              const std::vector<Landed>& landed);

// Why a caller's file may not take `name` in the receive folder, or ""
// when it may: a name with a control character (control_chars.hpp, a lone
// byte 0x80-0x9F among them), a leading dot or a path, or the name of a file the node itself reads
// or runs (PCBOARD.SYS, PCBDSZ.LST, ...; `dszlog` is DSZLOG's last component), compared without
// regard to case.
std::string refused_name(std::string_view name, std::string_view dszlog);

}  // namespace dsz
