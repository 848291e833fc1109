/*
 * Reads the configuration file, reporting an unreadable one through the Reporter, then parses it
 * into run.cfg. It completes run.cfg for node run.mn before interpreting it into run.opts.
 */
#include "stamper/config_loader.hpp"

#include "common/text.hpp"
#include "platform/dos/file.hpp"
#include "platform/dos/path_check.hpp"

namespace stamper {

bool load_config(Run& run, Reporter& reporter, const std::string& path) {
  host::Failure why;
  const auto file_text = dos::read_text(path, why);
  if (!file_text) {
    reporter.report(configuration_unread(path, std::move(why)));
    return false;
  }
  run.cfg = config::parse(*file_text);
  complete_settings(run.cfg, run.mn);
  run.opts = interpret(run.cfg);
  return true;
}

}  // namespace stamper
