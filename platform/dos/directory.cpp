/*
 * Maps a DOS path to its host path and then creates or inspects a folder there; an unmapped drive
 * fails before the system is asked.
 */
#include "platform/dos/directory.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "platform/dos/host_path.hpp"

namespace dos {

host::Failure make_directory(std::string_view dos_path) {
  const auto host = host_path(dos_path);
  if (!host) return unmapped(dos_path);
  if (::mkdir(host->c_str(), 0777) == 0) return {};
  return host::Failure::of_errno(host::Failure::Kind::open_failed, errno, *host);
}

bool is_directory(std::string_view dos_path) {
  const auto host = host_path(dos_path);
  struct stat st;
  // stat follows symbolic links, so a link to a folder counts as a folder.
  return host && ::stat(host->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace dos
