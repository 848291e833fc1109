#pragma once
// What the sysop should know before leaving pwxsetup: TEMP folders that
// could not be created and why, and answers that pinwex will read as
// something other than they look. Shown on the closing screen and
// recorded in the diagnostics; the file is written as typed all the same.
#include <string>
#include <vector>

#include "common/config_lines.hpp"

namespace setup {

// One line per toggle answer that is neither Y nor N (either case) and
// per video mode that is neither DIRECT nor BIOS, naming how pinwex reads
// it. A blank answer is read as N or BIOS, as it looks, and passes.
std::vector<std::string> answer_notes(const config::Settings& typed);

// Creates `td` followed by each node number 1..count (clamped as the
// writer clamps it) and returns one line per folder that is not there
// afterwards: the drive that is not mapped, or the system's reason.
std::vector<std::string> make_temp_directories_noting(const std::string& td, long node_count);

}  // namespace setup
