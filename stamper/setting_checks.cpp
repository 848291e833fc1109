/*
 * folders_in_use takes the settings interpreted by config::interpret and lists every folder the
 * run will touch, in a fixed order. It gives each one with the setting that asks for it and its
 * DOS text. check_settings walks that list only when diagnostics are on, asking
 * dos::folder_problem about each folder. Each problem goes to the diagnostics, but the run goes
 * on.
 */
#include "stamper/setting_checks.hpp"

#include "common/config_meaning.hpp"
#include "common/node_temp.hpp"
#include "platform/dos/path_check.hpp"
#include "platform/dos/path_parts.hpp"
#include "platform/host/diagnostics.hpp"

namespace stamper {

std::vector<FolderUse> folders_in_use(const config::Settings& cfg, const std::string& mn) {
  const config::Meaning m = config::interpret(cfg);
  const bool zip = m.zip, arj = m.arj, gif = m.gif, copy_all = m.copy_all;
  std::vector<FolderUse> uses;
  // For a file setting, the folder to check is the folder part of its path. The TEMP entry below
  // is a folder already, so its path and folder are the same.
  auto file = [&](std::string setting, const std::string& path) {
    uses.push_back({std::move(setting), path, dos::folder_part(path)});
  };
  if (zip || arj || gif || copy_all) {
    const std::string temp = node_temp::directory(cfg.td, mn);
    uses.push_back({"TEMP folder of node " + mn, temp, temp});
  }
  if (zip || arj) {
    file("LOGO file", cfg.lg);
    if (m.ad) file("AD file", cfg.ap);
  }
  if (gif) file("GIF comment file", cfg.gc);
  if (m.log_on) file("Caller Log", cfg.cl);
  return uses;
}

void check_settings(const config::Settings& cfg, const std::string& mn) {
  // With diagnostics off, the settings are not even interpreted.
  if (!host::diagnostics_on()) return;
  for (const FolderUse& use : folders_in_use(cfg, mn)) {
    if (const host::Failure why = dos::folder_problem(use.folder)) {
      host::diagnose("setting check: " + use.setting + " " + use.path + " cannot be used", why);
    }
  }
}

}  // namespace stamper
