/*
 * Appends one record to a shared file. When folder links are refused, open_folder_of first reaches
 * the folder one component at a time with O_NOFOLLOW, and the file is opened relative to that
 * folder; otherwise the name is opened as given. append_record then checks that the file is
 * regular, takes lock_whole_file, writes once and calls unlock_whole_file before closing. The lock
 * is best-effort: when it is refused or times out, the record is still written.
 */
#include "platform/host/record_append.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace host {

int lock_whole_file(int fd, int wait_ms) {
  // A zeroed flock has l_start and l_len 0, which covers the whole file however far it grows.
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    if (::fcntl(fd, F_SETLK, &fl) == 0) return 0;
    // Only a lock held by someone else is worth waiting for: a file
    // system without locks says so at once.
    if (errno != EACCES && errno != EAGAIN && errno != EINTR) return errno;
    // The deadline is checked only after a failed try, so a wait of 0 still tries once; 3000 ms
    // with 10 ms sleeps is about 300 tries.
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

namespace {

// The folder `host_path` names its file in, reached without following a
// symbolic link, as a descriptor (-1 with `why` set when it cannot be), and
// the file's own name in it.
int open_folder_of(const std::string& host_path, std::string& leaf, Failure& why) {
  // For "a/b/c" the leaf is "c" and the folders "a/b"; for "/x" the folders are empty and the walk
  // starts at the root; a trailing '/' leaves the leaf ".".
  const std::size_t cut = host_path.find_last_of('/');
  leaf = cut == std::string::npos ? host_path : host_path.substr(cut + 1);
  if (leaf.empty()) leaf = ".";
  const std::string folders = cut == std::string::npos ? std::string() : host_path.substr(0, cut);
  int dir = ::open(host_path.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    why = Failure::of_errno(Failure::Kind::open_failed, errno, host_path);
    return -1;
  }
  std::size_t from = 0;
  while (from <= folders.size()) {
    std::size_t to = folders.find('/', from);
    if (to == std::string::npos) to = folders.size();
    const std::string part = folders.substr(from, to - from);
    from = to + 1;
    if (part.empty() || part == ".") continue;
    const int next = ::openat(dir, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      const int err = errno;
      struct stat st;
      // A link is told apart from other failures so that the refusal names the path up to the link
      // itself.
      const bool link =
          ::fstatat(dir, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
      ::close(dir);
      why = link ? Failure::of_errno(Failure::Kind::refused, ELOOP, folders.substr(0, to))
                 : Failure::of_errno(Failure::Kind::open_failed, err, host_path);
      return -1;
    }
    ::close(dir);
    dir = next;
  }
  return dir;
}

}  // namespace

Failure append_record(const std::string& host_path, std::string_view record, FolderLinks folders) {
  int at = AT_FDCWD;
  std::string name = host_path;
  if (folders == FolderLinks::refused && !host_path.empty()) {
    Failure why;
    at = open_folder_of(host_path, name, why);
    if (at < 0) return why;
  }
  int fd;
  do {
    // O_NONBLOCK keeps a FIFO at the name from blocking the open.
    fd = ::openat(at, name.c_str(),
                  O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW,
                  0644);
  } while (fd < 0 && errno == EINTR);
  if (at != AT_FDCWD) ::close(at);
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
  // The write goes ahead even when the lock is not taken.
  const bool locked = lock_whole_file(fd, record_lock_wait_ms) == 0;
  ssize_t r;
  do {
    r = ::write(fd, record.data(), record.size());
  } while (r < 0 && errno == EINTR);
  // Saved here because unlock and close can change errno.
  const int err = errno;
  if (locked) unlock_whole_file(fd);
  ::close(fd);
  // A short write, whose errno the call did not set, is reported as ENOSPC.
  if (r != static_cast<ssize_t>(record.size())) {
    return Failure::of_errno(Failure::Kind::write_failed, r < 0 ? err : ENOSPC, host_path);
  }
  return {};
}

}  // namespace host
