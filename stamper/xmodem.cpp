#include "stamper/xmodem.hpp"

#include "common/text.hpp"
#include "platform/dos/file.hpp"
#include "platform/dos/path_check.hpp"

namespace stamper {

dos::Command dsz_command(std::string_view com, std::string_view speed, std::string_view dszi,
                         std::string_view prt, const std::string& file) {
  dos::Command command = dos::Command::program("DSZ");
  command.fixed("port").value(std::string(com));
  bool substituted = false;
  for (std::string& w : dos::split_words(text::trimmed(dszi))) {
    if (!substituted) substituted = text::strsrep(w, "SPEED", speed);
    command.value(std::move(w));
  }
  command.fixed("sx");
  const std::string protocol = text::trimmed(prt);
  // Two independent tests, upper case only: "OF" gives -k -k -g.
  if (text::strocc(protocol, 'O') > 0) command.fixed("-k");
  if (text::strocc(protocol, 'F') > 0) command.fixed("-k").fixed("-g");
  // The name as listed: DSZ maps it itself, and names it so in DSZLOG.
  command.value(file);
  return command;
}

int xmodem(const Run& run, Reporter& reporter) {
  host::Failure why;
  auto list = dos::TextReader::open("pinwex.lst", why);
  if (!list) {
    reporter.report(pinwex_list_unopened(std::move(why)));
    return 1;
  }
  std::string pth = list->read_line();
  list.reset();
  text::strtrim(pth);
  if (pth.empty()) {
    reporter.report(pinwex_list_empty());
    return 1;
  }

  const dos::Command command = dsz_command(run.com, run.speed, run.cfg.dszi, run.prt, pth);
  reporter.console("PINWEX: XModem Mode\n");
  // DSZ's own result is its business; the transfer takes as long as it takes.
  run.runner->run(command, 0);
  return 0;
}

}  // namespace stamper
