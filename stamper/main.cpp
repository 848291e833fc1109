#include <string>
#include <vector>

#include "platform/dos/exit_hooks.hpp"
#include "stamper/run_sequence.hpp"

int main(int argc, char** argv) {
  dos::install_exit_signals();
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int code = stamper::run_pinwex(args);
  dos::run_restorers();
  return code;
}
