#pragma once
// Start-up checks of the settings a run will use: a folder on a drive
// with no DOSDRIVE_<L>, or one that does not exist, would make every file
// fail with the same console text and no word of why. Each problem is
// recorded once in the sysop's diagnostics before the first file; the run
// itself goes on regardless.
#include <string>
#include <vector>

#include "common/config_lines.hpp"

namespace stamper {

// One folder the run will need, and which setting asks for it.
struct FolderUse {
  std::string setting;  // "TEMP folder of node 2", "LOGO file", ...
  std::string path;     // the setting's DOS text, as loaded
  std::string folder;   // the folder that must exist
  bool operator==(const FolderUse&) const = default;
};

// Which folders the loaded settings (`cl` completed with the node) make
// the run use, in a fixed order: the node's TEMP folder when any format
// or the copy of every file is on, the logo when ZIP or ARJ is on, the AD
// file when it is inserted, the GIF comment file when GIF is on, the
// caller log unless it is turned off by an "@".
std::vector<FolderUse> folders_in_use(const config::Settings& cfg, const std::string& mn);

// Checks each folder in use and records each problem once. Does nothing
// when the diagnostics are off.
void check_settings(const config::Settings& cfg, const std::string& mn);

}  // namespace stamper
