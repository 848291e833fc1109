#include "platform/host/record_append.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace host {

int lock_whole_file(int fd, int wait_ms) {
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    if (::fcntl(fd, F_SETLK, &fl) == 0) return 0;
    // Only a lock held by someone else is worth waiting for: a file
    // system without locks says so at once.
    if (errno != EACCES && errno != EAGAIN && errno != EINTR) return errno;
    if (std::chrono::steady_clock::now() >= deadline) return ETIMEDOUT;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void unlock_whole_file(int fd) {
  struct flock fl = {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  ::fcntl(fd, F_SETLK, &fl);
}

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
  const bool locked = lock_whole_file(fd, record_lock_wait_ms) == 0;
  ssize_t r;
  do {
    r = ::write(fd, record.data(), record.size());
  } while (r < 0 && errno == EINTR);
  const int err = errno;
  if (locked) unlock_whole_file(fd);
  ::close(fd);
  if (r != static_cast<ssize_t>(record.size())) {
    return Failure::of_errno(Failure::Kind::write_failed, r < 0 ? err : ENOSPC, host_path);
  }
  return {};
}

}  // namespace host
