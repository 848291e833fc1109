#include "platform/dos/path_check.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/dos/host_path.hpp"

namespace dos {

host::Failure open_failure(std::string_view dos_path, int error) {
  const auto host = host_path(dos_path);
  if (!host) return host::Failure{host::Failure::Kind::unmapped_drive, 0, 0, std::string(dos_path)};
  return host::Failure::of_errno(host::Failure::Kind::open_failed, error, *host);
}

host::Failure folder_problem(std::string_view dos_folder) {
  const auto host = host_path(dos_folder);
  if (!host)
    return host::Failure{host::Failure::Kind::unmapped_drive, 0, 0, std::string(dos_folder)};
  struct stat st;
  if (::stat(host->c_str(), &st) != 0) {
    return host::Failure::of_errno(host::Failure::Kind::open_failed, errno, *host);
  }
  if (!S_ISDIR(st.st_mode))
    return host::Failure::of_errno(host::Failure::Kind::open_failed, ENOTDIR, *host);
  return {};
}

}  // namespace dos
