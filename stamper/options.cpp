#include "stamper/options.hpp"

#include "common/text.hpp"
#include "platform/dos/host_path.hpp"

namespace stamper {

bool log_switched_on(std::string_view cl) {
  return cl.find('@') == std::string_view::npos;
}

Options interpret(const config::Settings& cfg) {
  Options o;
  o.copy_all = text::toggle_on(cfg.cc);
  o.arj = text::toggle_on(cfg.as);
  o.gif = text::toggle_on(cfg.gs);
  o.zip = text::toggle_on(cfg.zs);
  o.ad = text::toggle_on(cfg.ad);
  o.direct_video = text::striocc(cfg.vm, 'D') > 0;
  o.log_on = log_switched_on(cfg.cl);
  o.matched_drives = cfg.md;
  return o;
}

bool on_matched_drive(const Options& options, std::string_view path) {
  if (path.empty()) return false;
  // A host path inside a drive's folder lies on that drive.
  char drive = path.front();
  if (drive == '/') drive = dos::drive_of(path).value_or(drive);
  return text::striocc(options.matched_drives, drive) > 0;
}

}  // namespace stamper
