#pragma once
// PINWEX.CFG as the setup form leaves it in the current directory,
// written through the shared line table. The nodes' TEMP folders are
// made by closing_notes.hpp.
#include <string>
#include <string_view>

#include "common/config_lines.hpp"
#include "common/node_number.hpp"
#include "platform/host/failure.hpp"

namespace setup {

// The sysop's answers: the typed ones in their settings' fields, exactly
// as typed, and the node count (0 when no number was given).
struct Answers {
  config::Settings typed;
  long node_count = 0;
};

// The fifteen settings to write: the typed answers as they are, the
// multinode letter for the count and the fixed DSZ line.
config::Settings settings_for(const Answers& answers);

inline constexpr std::string_view config_file_name = "PINWEX.CFG";

// Creates (or replaces) the file, found case-blind, and writes the
// settings. The failure when it cannot be created or the bytes did not
// all reach it: a half-written file must not pass as a good one, and on
// any failure the old file stays as it was.
host::Failure write_config(const config::Settings& settings,
                           std::string_view dos_path = config_file_name);

// Node numbers have at most three digits (pinwex takes 1-3 on its command
// line): a larger count makes directories for nodes 1 to 999 only; a
// count below 1 makes none.
inline constexpr long highest_node = node_number::highest;
long directory_count(long node_count);

}  // namespace setup
