/*
 * Takes a node's lock as a non-waiting write lock on one byte of a shared lock file, preferring a
 * descriptor inherited from a parent that already holds it. It can then make that descriptor
 * inheritable and replace this program with another, so the lock passes on to it.
 */
#include "platform/host/node_lock.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace host {

namespace {

// Byte `node` of the file, for writing, without waiting.
int lock_byte(int fd, long node) {
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  // Byte N for node N; `node` must not be negative.
  fl.l_start = node;
  fl.l_len = 1;
  int r;
  do {
    r = ::fcntl(fd, F_OFD_SETLK, &fl);
  } while (r != 0 && errno == EINTR);
  // 0 when taken, else the errno of the refusal.
  return r == 0 ? 0 : errno;
}

bool busy_error(int err) {
  // Both are how fcntl reports that another holder has the byte.
  return err == EAGAIN || err == EACCES;
}

// `fd` when it is open on the same file as `st`; -1 otherwise.
int inherited(int fd, const struct stat& st) {
  if (fd < 0) return -1;
  struct stat own;
  if (::fstat(fd, &own) != 0) return -1;
  // Same device and inode: the same file even when opened under another name.
  return own.st_dev == st.st_dev && own.st_ino == st.st_ino ? fd : -1;
}

}  // namespace

NodeLock take_node_lock(const std::string& lock_file, long node, int handed_down) {
  NodeLock lock;
  // A FIFO or device in its place must not keep the node waiting.
  const int fd = ::open(lock_file.c_str(),
                        O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0666);
  if (fd < 0) {
    lock.why = Failure::of_errno(Failure::Kind::open_failed, errno, lock_file);
    return lock;
  }
  struct stat st;
  // Reported with `error` 0.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    lock.why = Failure::of_errno(Failure::Kind::not_regular, 0, lock_file);
    ::close(fd);
    return lock;
  }
  // Locking again through an open file description that already holds the byte succeeds, so an
  // inherited lock is kept. If that fails, our own descriptor tries.
  if (const int own = inherited(handed_down, st); own >= 0 && lock_byte(own, node) == 0) {
    ::close(fd);
    lock.state = NodeLock::State::held;
    lock.fd = own;
    return lock;
  }
  const int err = lock_byte(fd, node);
  if (err == 0) {
    lock.state = NodeLock::State::held;
    lock.fd = fd;
    return lock;
  }
  ::close(fd);
  // A busy lock carries no `why`; any other refusal is reported as open_failed with its errno.
  lock.state = busy_error(err) ? NodeLock::State::busy : NodeLock::State::unavailable;
  if (!busy_error(err)) lock.why = Failure::of_errno(Failure::Kind::open_failed, err, lock_file);
  return lock;
}

void hand_down_node_lock(const NodeLock& lock) {
  if (lock.fd < 0) return;
  ::fcntl(lock.fd, F_SETFD, ::fcntl(lock.fd, F_GETFD) & ~FD_CLOEXEC);
}

Failure replace_program(const std::vector<std::string>& argv) {
  // An empty command fails with EINVAL and an empty subject.
  if (argv.empty()) return Failure::of_errno(Failure::Kind::spawn_failed, EINVAL, "");
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execvp(args[0], args.data());
  // Reached only when execvp failed.
  return Failure::of_errno(Failure::Kind::spawn_failed, errno, argv[0]);
}

}  // namespace host
