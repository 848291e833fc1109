#include "platform/host/record_append.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace host {

Failure append_record(const std::string& host_path, std::string_view record) {
  int fd;
  do {
    fd = ::open(host_path.c_str(),
                O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW,
                0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // ELOOP: the name is a symbolic link.
    return Failure::of_errno(errno == ELOOP ? Failure::Kind::refused : Failure::Kind::open_failed,
                             errno, host_path);
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = S_ISDIR(st.st_mode) ? EISDIR : 0;
    ::close(fd);
    return Failure::of_errno(Failure::Kind::not_regular, err, host_path);
  }
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  bool locked = false;
  // Only a lock held by someone else is worth waiting for: a filesystem
  // without locks gets the record at once, unlocked.
  while (!(locked = ::fcntl(fd, F_SETLK, &fl) == 0) &&
         (errno == EACCES || errno == EAGAIN || errno == EINTR) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ssize_t r;
  do {
    r = ::write(fd, record.data(), record.size());
  } while (r < 0 && errno == EINTR);
  const int err = errno;
  if (locked) {
    fl.l_type = F_UNLCK;
    ::fcntl(fd, F_SETLK, &fl);
  }
  ::close(fd);
  if (r != static_cast<ssize_t>(record.size())) {
    return Failure::of_errno(Failure::Kind::write_failed, r < 0 ? err : ENOSPC, host_path);
  }
  return {};
}

}  // namespace host
