#pragma once
#include <string>
#include <vector>

namespace stamper {

// The whole of one pinwex run; `args` are the command-line arguments after
// the program name. Returns the exit code.
int run_pinwex(const std::vector<std::string>& args);

}  // namespace stamper
