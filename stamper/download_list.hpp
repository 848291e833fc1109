#pragma once
#include <string>

#include "stamper/listed_file.hpp"
#include "stamper/node.hpp"
#include "stamper/outcome.hpp"
#include "stamper/progress.hpp"
#include "stamper/run.hpp"

namespace stamper {

// Processes PCBDSZ.LST line by line; false (after logging and printing)
// when the list cannot be opened, which ends the run.
bool multi(Node& node);
// Routes one file: matched drive or passed through.
Outcome single(const Run& run, const ListedFile& file, Progress& progress);

// A line of PCBDSZ.LST as the path it names: it ends at its first NUL,
// since no DOS path or message holds one.
std::string list_entry(std::string line);

}  // namespace stamper
