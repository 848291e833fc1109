/*
 * Entry point of pwxsetup. --help and --version print and return before any screen or diagnostics
 * start. --edit loads the existing PINWEX.CFG as prefill, and any other arguments run the empty
 * form. Diagnostics start and exit signals are installed, then run_form's status is returned after
 * the restorers run.
 */
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "common/diagnostics_setup.hpp"
#include "platform/host/diagnostics.hpp"
#include "platform/host/exit_hooks.hpp"
#include "setup/setup_form.hpp"
#include "setup/writer.hpp"

namespace {

constexpr const char* help_text =
    "Usage: pwxsetup [--edit]\n"
    "\n"
    "Asks the fourteen questions of PINWEX.CFG in a form, writes the file in\n"
    "the current directory and creates the TEMP folder of every node. Enter\n"
    "takes an answer, Esc leaves it empty, Backspace erases. With --edit\n"
    "every field starts with the answer the PINWEX.CFG there holds: Enter\n"
    "keeps it; answers cut to their field are named on the closing screen.\n"
    "\n"
    "Environment: DOSDRIVE_<L> maps drive L: to a folder; PINWEX_DIAGNOSTICS\n"
    "names a file (or says syslog) that records what could not be done.\n"
    "The GIF comment file is made with gifcom(1). See pwxsetup(1).\n"
    "Exit status: 0, or 1 when PINWEX.CFG could not be written.\n";

}  // namespace

int main(int argc, char** argv) {
  // Asked alone, these answer on standard output; anything else starts the form.
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::fputs(help_text, stdout);
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::fputs("pwxsetup " PINWEX_VERSION "\n", stdout);
    return 0;
  }
  // --edit: every answer pre-filled from the PINWEX.CFG there.
  std::optional<setup::Prefill> prefill;
  if (argc == 2 && std::string_view(argv[1]) == "--edit") {
    std::string why;
    prefill = setup::read_prefill(std::string(setup::config_file_name), &why);
    // A failed read stops here, before the form clears the screen, so the reason stays visible on
    // standard error and the status is 1.
    if (!prefill) {
      std::fprintf(stderr, "pwxsetup --edit: cannot read PINWEX.CFG: %s\n", why.c_str());
      return 1;
    }
  }
  diagnostics_setup::start("pwxsetup", "");
  // The terminal's mode is put back on every way out, signals included.
  host::install_exit_signals();
  const int code = setup::run_form(prefill ? &*prefill : nullptr);
  // Restorers also run on the normal return, so the terminal mode is put back whether the form
  // finished or gave up.
  host::run_restorers();
  return code;
}
