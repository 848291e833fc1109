/*
 * Sets or unsets one DOSDRIVE_ variable per letter, as given, and has the map read after all are
 * set and again after they are restored.
 */
#include "tests/support/drive_map.hpp"

namespace testsupport {

MappedDrives::MappedDrives(std::initializer_list<std::pair<char, std::string>> drives) {
  for (const auto& [letter, folder] : drives) {
    // An empty folder passes null, which unsets that drive's variable.
    variables_.emplace_back(std::string("DOSDRIVE_") + letter,
                            folder.empty() ? nullptr : folder.c_str());
  }
  dos::reload_drive_map();
}

MappedDrives::~MappedDrives() {
  for (const ScopedEnv& v : variables_) v.restore();
  dos::reload_drive_map();
}

}  // namespace testsupport
