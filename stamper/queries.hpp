#pragma once
// What node scripts ask pinwex instead of reading PINWEX.CFG or mapping
// DOS paths themselves, so that one program owns those rules:
//
//   pinwex --temp-folder PINWEX.CFG NODE   the node's TEMP folder, a host path
//   pinwex --program NAME                   the program pinwex would run for NAME
//   pinwex --hold-node PINWEX.CFG NODES COMMAND [ARG...]
//       takes the lock of the first free node of NODES (N, or FIRST-LAST),
//       then runs COMMAND in its place holding it, with PINWEX_NODE set to
//       the node; every pinwex, DSZ and script started under COMMAND
//       shares the lock until the last of them ends.
#include <optional>
#include <string>
#include <vector>

namespace stamper {

// The answer's exit status when `args` is one of these queries; nothing
// when it is not (a run, or --help).
std::optional<int> answer_query(const std::vector<std::string>& args);

}  // namespace stamper
