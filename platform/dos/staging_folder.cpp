#include "platform/dos/staging_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/dos/host_path.hpp"
#include "platform/host/exit_hooks.hpp"

namespace dos {

namespace {

// The staging folder of this program, for the signal path: one at a time.
char pending[4096];

// Removes the files in the folder open as `dir`. Only calls that are safe
// in a signal handler: the sender cannot make folders in it (lrzsz's
// restricted mode), so one level is all there is.
void empty_folder(int dir) {
  // Entries removed while the folder is read may hide others from that
  // reading: read it again until a pass removes nothing.
  for (bool removed = true; removed;) {
    removed = false;
    ::lseek(dir, 0, SEEK_SET);
    char buf[4096];
    long n;
    while ((n = ::syscall(SYS_getdents64, dir, buf, sizeof buf)) > 0) {
      for (long at = 0; at < n;) {
        struct Raw {
          ino64_t ino;
          off64_t off;
          unsigned short reclen;
          unsigned char type;
          char name[1];
        };
        const auto* d = reinterpret_cast<const Raw*>(buf + at);
        if (std::strcmp(d->name, ".") != 0 && std::strcmp(d->name, "..") != 0 &&
            (::unlinkat(dir, d->name, 0) == 0 || ::unlinkat(dir, d->name, AT_REMOVEDIR) == 0)) {
          removed = true;
        }
        at += d->reclen;
      }
    }
  }
}

// Removes the files in `path` and the folder itself; signal-safe too.
void remove_folder(const char* path) {
  const int dir = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir >= 0) {
    empty_folder(dir);
    ::close(dir);
  }
  ::rmdir(path);
}

constexpr std::string_view staging_prefix = ".dsz-upload-";

// The process that made staging folder `name` (".dsz-upload-PID-XXXXXX"),
// 0 when the name is not one of ours.
pid_t maker_of(std::string_view name) {
  if (name.substr(0, staging_prefix.size()) != staging_prefix) return 0;
  name.remove_prefix(staging_prefix.size());
  pid_t pid = 0;
  std::size_t k = 0;
  for (; k < name.size() && name[k] >= '0' && name[k] <= '9' && pid < 100000000; ++k) {
    pid = pid * 10 + (name[k] - '0');
  }
  return k > 0 && k < name.size() && name[k] == '-' ? pid : 0;
}

// Staging folders in `folder` whose receive can no longer clear them up
// (its DSZ was killed by SIGKILL, which leaves no time for it): removed.
// A folder is left alone while the DSZ that made it runs, or while
// anything holds its lock (that DSZ's lrzsz, still receiving); and unless
// it is our user's own folder, not a link.
void clear_leftovers(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> stale;
  while (const dirent* d = ::readdir(dir)) {
    const pid_t maker = maker_of(d->d_name);
    if (maker > 0 && ::kill(maker, 0) != 0 && errno == ESRCH) stale.emplace_back(d->d_name);
  }
  for (const std::string& name : stale) {
    const int fd = ::openat(::dirfd(dir), name.c_str(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      empty_folder(fd);
      ::unlinkat(::dirfd(dir), name.c_str(), AT_REMOVEDIR);
    }
    ::close(fd);
  }
  ::closedir(dir);
}

void remove_pending() {
  if (pending[0] != '\0') remove_folder(pending);
  pending[0] = '\0';
}

}  // namespace

std::optional<StagingFolder> StagingFolder::make(const std::string& folder, host::Failure& why) {
  clear_leftovers(folder);
  std::string templ =
      folder + "/" + std::string(staging_prefix) + std::to_string(::getpid()) + "-XXXXXX";
  if (templ.size() >= sizeof pending) {
    why = host::Failure::of_errno(host::Failure::Kind::open_failed, ENAMETOOLONG, folder);
    return std::nullopt;
  }
  if (::mkdtemp(templ.data()) == nullptr) {
    why = host::Failure::of_errno(host::Failure::Kind::open_failed, errno, folder);
    return std::nullopt;
  }
  static const bool registered = (host::on_exit_restore(remove_pending), true);
  (void)registered;
  std::memcpy(pending, templ.c_str(), templ.size() + 1);
  // Held as long as the folder is in use: by us, and by the lrzsz we
  // start in it, which inherits the descriptor (no close-on-exec) and may
  // outlive us when we are killed. A later receive leaves the folder alone
  // while it is held.
  const int lock = ::open(templ.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (lock >= 0) ::flock(lock, LOCK_EX);
  return StagingFolder(folder, templ, lock);
}

StagingFolder::StagingFolder(StagingFolder&& other) noexcept
    : folder_(std::move(other.folder_)),
      path_(std::move(other.path_)),
      lock_(std::exchange(other.lock_, -1)) {
  other.path_.clear();
}

StagingFolder::~StagingFolder() {
  if (!path_.empty()) {
    remove_folder(path_.c_str());
    if (path_ == pending) pending[0] = '\0';
  }
  if (lock_ >= 0) ::close(lock_);
}

std::vector<StagingFolder::Entry> StagingFolder::entries() const {
  std::vector<Entry> out;
  DIR* dir = ::opendir(path_.c_str());
  if (dir == nullptr) return out;
  while (const dirent* d = ::readdir(dir)) {
    const std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    Entry e;
    e.name = name;
    struct stat st;
    if (::fstatat(::dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      e.regular = S_ISREG(st.st_mode) && st.st_nlink == 1;
      e.size = st.st_size;
    }
    out.push_back(std::move(e));
  }
  ::closedir(dir);
  return out;
}

host::Failure StagingFolder::place(const std::string& name, const std::string& as) {
  const std::string from = path_ + "/" + name;
  const std::string to = folder_ + "/" + as;
  if (DIR* dir = ::opendir(folder_.c_str())) {
    bool taken = false;
    while (const dirent* d = ::readdir(dir)) {
      if (same_name_ignoring_case(d->d_name, as)) taken = true;
    }
    ::closedir(dir);
    if (taken) return host::Failure::of_errno(host::Failure::Kind::refused, EEXIST, to);
  } else {
    return host::Failure::of_errno(host::Failure::Kind::open_failed, errno, folder_);
  }
  // A DOS file had no modes: what the umask leaves of read and write.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const int fd = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return host::Failure::of_errno(host::Failure::Kind::open_failed, errno, from);
  const bool set = ::fchmod(fd, 0666 & ~mask) == 0;
  const int err = errno;
  ::close(fd);
  if (!set) return host::Failure::of_errno(host::Failure::Kind::write_failed, err, from);
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) {
    return host::Failure::of_errno(
        errno == EEXIST ? host::Failure::Kind::refused : host::Failure::Kind::write_failed, errno,
        to);
  }
  // A filesystem without the no-replace rename: a second name, which is
  // never made over an existing one, then the first one dropped.
  if (::link(from.c_str(), to.c_str()) != 0) {
    return host::Failure::of_errno(
        errno == EEXIST ? host::Failure::Kind::refused : host::Failure::Kind::write_failed, errno,
        to);
  }
  ::unlink(from.c_str());
  return {};
}

}  // namespace dos
