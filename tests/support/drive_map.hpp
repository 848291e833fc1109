#pragma once
// The DOS layer reads the drive map (the DOSDRIVE_<L> variables) once per
// program. Tests that map drives have it read again.
#include <initializer_list>
#include <list>
#include <string>
#include <utility>

#include "tests/support/scoped_env.hpp"

namespace dos {

// Defined beside the map in platform/dos/host_path.cpp.
void reload_drive_map();

}  // namespace dos

namespace testsupport {

// Drives mapped to folders ("" leaves a drive unmapped) for the length of a
// scope, and the map read again; at the end the variables as found and the
// map read again.
class MappedDrives {
 public:
  explicit MappedDrives(std::initializer_list<std::pair<char, std::string>> drives);
  ~MappedDrives();
  MappedDrives(const MappedDrives&) = delete;
  MappedDrives& operator=(const MappedDrives&) = delete;

 private:
  std::list<ScopedEnv> variables_;
};

}  // namespace testsupport
