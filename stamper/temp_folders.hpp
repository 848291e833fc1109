#pragma once
// Where each TEMP copy of one run goes. The first file of a name goes into
// the node TEMP directory; each later file of that name in the same run
// (names compare without regard to case, as DOS did) into a numbered
// folder inside it: F:\TEMP1\2\SAME.ZIP for the second, F:\TEMP1\3\SAME.ZIP
// for the third. So no copy replaces another, PINWEX.LST never names one
// copy for two entries, and the caller still receives every file under
// its own name.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stamper/run.hpp"

namespace stamper {

class TempFolders {
 public:
  struct Folder {
    std::string path;       // the folder the copy goes into
    bool numbered = false;  // a numbered folder inside the node TEMP directory
  };

  // The folder for the next copy named `name`.
  Folder next(const Run& run, std::string_view name);

 private:
  std::vector<std::pair<std::string, int>> copies_;  // a name, the copies of it so far
};

}  // namespace stamper
