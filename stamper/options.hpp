#pragma once
// The settings of PINWEX.CFG as the stamper acts on them (their meaning
// is common/config_meaning.hpp's), which drives are matched and who copies.
#include <string_view>

#include "common/config_meaning.hpp"

namespace stamper {

using Options = config::Meaning;
using config::interpret;

// The first character of the path is looked for in `md`, without regard
// to case; for a host path inside a drive's folder, that drive's letter.
// An empty path matches nothing.
bool on_matched_drive(const Options& options, std::string_view path);

// Who makes a matched file's TEMP copy: with copy-all on, the list copies
// every file before routing it; otherwise routing copies only a file it is
// about to stamp.
enum class Copier { list, routing };
inline Copier copier(const Options& options) {
  return options.copy_all ? Copier::list : Copier::routing;
}

}  // namespace stamper
