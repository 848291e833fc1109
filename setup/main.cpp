#include "platform/dos/exit_hooks.hpp"
#include "setup/setup_form.hpp"

int main() {
  // The terminal's mode is put back on every way out, signals included.
  dos::install_exit_signals();
  const int code = setup::run_form();
  dos::run_restorers();
  return code;
}
