#pragma once
// Where each program of the project sends its diagnostics: the sysop's
// PINWEX_DIAGNOSTICS names a file, says "syslog", or is unset (off). The
// node a line names is the program's own, or for a program a node starts
// (DSZ, pkzip) the one its parent exported in PINWEX_NODE.
#include <string_view>

#include "platform/host/diagnostics.hpp"

namespace diagnostics_setup {

inline constexpr const char* diagnostics_variable = "PINWEX_DIAGNOSTICS";

// Handed to the programs a node starts, so their lines name the node.
inline constexpr const char* node_variable = "PINWEX_NODE";

// What the variable's value (null when unset) asks for.
host::DiagnosticsTarget target(const char* value);

// Reads the variable as it is now and installs where the lines go, naming
// `program` and `node`. A node given is exported for the programs started
// later; none given takes the one a parent exported. Called by each
// program's main, once.
void start(std::string_view program, std::string_view node);

}  // namespace diagnostics_setup
