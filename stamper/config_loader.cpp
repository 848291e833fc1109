#include "stamper/config_loader.hpp"

#include "common/text.hpp"
#include "platform/dos/file.hpp"
#include "platform/dos/path_check.hpp"
#include "platform/host/diagnostics.hpp"

namespace stamper {

bool load_config(Run& run, Reporter& reporter, const std::string& path) {
  host::Failure why;
  const auto file_text = dos::read_text(path, why);
  if (!file_text) {
    host::diagnose("opening the configuration " + path, why);
    reporter.log(LogCode::opening_configuration);
    reporter.console("Error opening " + path + " file...Exiting");
    return false;
  }
  run.cfg = config::parse(*file_text);
  complete_settings(run.cfg, run.mn);
  run.opts = interpret(run.cfg);
  return true;
}

}  // namespace stamper
