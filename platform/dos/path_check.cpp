/*
 * Tells why a DOS path cannot be used as a file or folder, by turning it into a host path and
 * asking the system with stat and faccessat. An empty host::Failure means the path is usable, and
 * callers test it as a bool. folder_access_problem runs folder_problem first and then checks
 * rights, so a missing or mapped-away folder is reported before any permission question.
 */
#include "platform/dos/path_check.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos/host_path.hpp"

namespace dos {

host::Failure folder_problem(std::string_view dos_folder) {
  const auto host = host_path(dos_folder);
  if (!host) return unmapped(dos_folder);
  struct stat st;
  // stat follows symbolic links, so a link to a folder passes as a folder here.
  if (::stat(host->c_str(), &st) != 0) {
    return host::Failure::of_errno(host::Failure::Kind::open_failed, errno, *host);
  }
  if (!S_ISDIR(st.st_mode))
    return host::Failure::of_errno(host::Failure::Kind::open_failed, ENOTDIR, *host);
  return {};
}

namespace {

// Asked of the effective user, the one whose rights open() will use.
bool allowed(const std::string& host, int mode) {
  return ::faccessat(AT_FDCWD, host.c_str(), mode, AT_EACCESS) == 0;
}

}  // namespace

host::Failure file_problem(std::string_view dos_file, Access need) {
  const auto host = host_path(dos_file);
  if (!host) return unmapped(dos_file);
  struct stat st;
  if (::stat(host->c_str(), &st) != 0) {
    return host::Failure::of_errno(host::Failure::Kind::open_failed, errno, *host);
  }
  // not_regular is no system error, so it carries no errno.
  if (!S_ISREG(st.st_mode)) return host::Failure{host::Failure::Kind::not_regular, 0, 0, *host};
  const int mode = need == Access::read_write ? R_OK | W_OK : R_OK;
  if (!allowed(*host, mode))
    return host::Failure::of_errno(host::Failure::Kind::open_failed, errno, *host);
  return {};
}

host::Failure folder_access_problem(std::string_view dos_folder, Access need) {
  // A failure from folder_problem, such as an unmapped drive, is returned unchanged before any
  // rights are asked.
  if (host::Failure why = folder_problem(dos_folder)) return why;
  // folder_problem has already returned for an unmapped drive, so host_path yields a value here;
  // the path is looked up a second time.
  const std::string host = *host_path(dos_folder);
  // X_OK is what lets a folder be entered and its entries reached; W_OK together with it lets
  // entries be made and removed.
  const int mode = need == Access::read_write ? R_OK | W_OK | X_OK : R_OK | X_OK;
  if (!allowed(host, mode))
    return host::Failure::of_errno(host::Failure::Kind::open_failed, errno, host);
  return {};
}

}  // namespace dos
