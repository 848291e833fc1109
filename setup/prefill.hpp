#pragma once
// `pwxsetup --edit`: every answer of the form pre-filled from the
// PINWEX.CFG already there, so that changing one setting does not mean
// typing fourteen. Enter keeps a pre-filled answer. A value longer than
// its field is cut to the field, and named on the closing screen.
#include <optional>
#include <string>
#include <vector>

#include "common/config_lines.hpp"

namespace setup {

struct Prefill {
  config::Settings answers;  // each typed line's value, as the file holds it
  std::string node_count;    // the node count's field: "" when none
};

// The file's settings read as pinwex reads them, each value without its
// trailing white space. The node count is not in the file: on a multinode
// system (the letter is not exactly one N) it is the number of TEMP
// folders 1, 2, ... that exist in a row, at least 2; else 1.
std::optional<Prefill> read_prefill(const std::string& dos_path, std::string* why);

// One note per pre-filled value cut to its field: "BBS name cut to 31
// characters (was 40): ...".
std::vector<std::string> cut_notes(const config::Settings& existing);

}  // namespace setup
