// The pkzip program: see pkzip_command.hpp.
#include <signal.h>

#include <string>
#include <vector>

#include "common/diagnostics_setup.hpp"
#include "compat/pkzip/pkzip_command.hpp"
#include "platform/host/diagnostics.hpp"

int main(int argc, char** argv) {
  // A file-size limit shows as a failed write, which is put back.
  ::signal(SIGXFSZ, SIG_IGN);
  diagnostics_setup::start("pkzip", "");
  // Started by pinwex, our standard error may be the caller's line: a
  // diagnostics file that cannot be written is pinwex's to tell.
  host::diagnostics_stderr_is_caller([] { return true; });
  return pkzip::command(std::vector<std::string>(argv + 1, argv + argc), 0, 1, 2);
}
