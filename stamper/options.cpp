#include "stamper/options.hpp"

#include "platform/dos/host_path.hpp"

namespace stamper {

bool on_matched_drive(const Options& options, std::string_view path) {
  if (path.empty()) return false;
  // A host path inside a drive's folder lies on that drive.
  char drive = path.front();
  if (drive == '/') drive = dos::drive_of(path).value_or(drive);
  return config::matched_drive(options.matched_drives, drive);
}

}  // namespace stamper
