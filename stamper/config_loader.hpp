#pragma once
#include <string>

#include "common/config_meaning.hpp"
#include "stamper/reporter.hpp"
#include "stamper/run.hpp"

namespace stamper {

// Loads PINWEX.CFG into run.cfg: line N is setting N, trailing white space
// removed from all but `dszi`, the node number appended to `cl` on a
// multinode system; then interprets it once into run.opts. False (after
// logging and printing the failure) when the file cannot be opened.
bool load_config(Run& run, Reporter& reporter, const std::string& path);

using config::complete_settings;

}  // namespace stamper
