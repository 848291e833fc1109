/*
 * Opens files named by DOS paths as descriptors wrapped in File, which records the errno of each
 * failing call in last_error_ so callers can build a host::Failure from it. Every open goes
 * through open_at, which opens without blocking, checks with fstat what it got, and only then
 * turns blocking back on. replace_file writes a temporary file beside the target and renames it
 * over the name, reaching into File's descriptor as a friend. The text helpers and TextReader add
 * DOS text mode on top of plain reads: CR LF becomes LF, and a ^Z ends the text.
 */
#include "platform/dos/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/dos/host_path.hpp"
#include "platform/host/record_append.hpp"
#include "platform/host/whole_io.hpp"

namespace dos {

std::optional<File> File::open(std::string_view dos_path, Mode mode, host::Failure& why) {
  const auto host = host_path(dos_path);
  if (!host) {
    // Our rule refused it: the system was not asked.
    why = unmapped(dos_path);
    return std::nullopt;
  }
  // is_nul is tested on the DOS path because nul maps to /dev/null, a character device that
  // open_at would otherwise refuse for reading.
  return open_at(*host, mode, is_nul(dos_path), why);
}

// A host path never counts as nul, so a host /dev/null opens only in the append modes, through the
// memory-device rule.
std::optional<File> File::open_host(const std::string& host_path, Mode mode, host::Failure& why) {
  return open_at(host_path, mode, false, why);
}

std::optional<File> File::open_at(const std::string& host_path, Mode mode, bool nul,
                                  host::Failure& why) {
  const std::string* host = &host_path;
  // Non-blocking until the file is known to be a regular one: opening a
  // FIFO waits for its other end, and a device may wait for a carrier.
  int flags = O_CLOEXEC | O_NONBLOCK;
  switch (mode) {
    case Mode::read:
      flags |= O_RDONLY;
      break;
    case Mode::read_write:
      // O_NOFOLLOW makes the open fail with ELOOP when the last component is a symbolic link; the
      // error branch reports that as refused.
      flags |= O_RDWR | O_NOFOLLOW;
      break;
    case Mode::append_create:
      flags |= O_WRONLY | O_APPEND | O_CREAT;
      break;
    case Mode::append_existing:
      flags |= O_WRONLY | O_APPEND;
      break;
    case Mode::create_truncate:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      break;
  }
  int fd;
  // A signal arriving during open is retried rather than reported.
  do {
    fd = ::open(host->c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const bool link = errno == ELOOP && mode == Mode::read_write;
    why = host::Failure::of_errno(
        link ? host::Failure::Kind::refused : host::Failure::Kind::open_failed, errno, *host);
    return std::nullopt;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    why = host::Failure::of_errno(host::Failure::Kind::open_failed, errno, *host);
    ::close(fd);
    return std::nullopt;
  }
  // Besides regular files: nul, and for appending the kernel's memory
  // devices (/dev/null, /dev/full), which take or refuse a write at once.
  // A file rewritten in place is a regular file only.
  const bool appending = mode == Mode::append_create || mode == Mode::append_existing;
  // Example: nul opened for reading is /dev/null and passes; /dev/tty opened for appending is a
  // character device of another major and is refused; no character device passes in read_write.
  const bool never_waits = S_ISCHR(st.st_mode) && mode != Mode::read_write &&
                           (nul || (appending && ::major(st.st_rdev) == 1));
  if (!S_ISREG(st.st_mode) && !never_waits) {
    // EISDIR for a folder and 0 for a FIFO, socket or other device tells the caller which kind of
    // non-file it met.
    why = host::Failure::of_errno(host::Failure::Kind::not_regular,
                                  S_ISDIR(st.st_mode) ? EISDIR : 0, *host);
    ::close(fd);
    return std::nullopt;
  }
  // A second hard link would see an in-place rewrite too, so such a file is refused with EMLINK.
  if (mode == Mode::read_write && st.st_nlink > 1) {
    why = host::Failure::of_errno(host::Failure::Kind::refused, EMLINK, *host);
    ::close(fd);
    return std::nullopt;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return File(fd);
}

// The moved-from File is left with fd -1, so its destructor closes nothing and the descriptor is
// closed exactly once.
File::File(File&& other) noexcept : fd_(other.fd_), last_error_(other.last_error_) {
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  // Self-assignment is skipped, or the descriptor would be closed and then kept.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    last_error_ = other.last_error_;
    other.fd_ = -1;
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

std::int64_t File::size() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

std::optional<std::int64_t> File::modified_time() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return std::nullopt;
  // Whole seconds only: st_mtime carries no nanoseconds.
  return static_cast<std::int64_t>(st.st_mtime);
}

std::optional<unsigned> File::permissions() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return std::nullopt;
  // The mask keeps the setuid, setgid and sticky bits with the rwx bits and drops the file type.
  return static_cast<unsigned>(st.st_mode & 07777);
}

long File::read_at(std::int64_t offset, void* buf, std::size_t n) const {
  const long r = host::read_at(fd_, offset, buf, n);
  // last_error_ is mutable so this const read can still record errno.
  if (r < 0) last_error_ = errno;
  return r;
}

long File::write_at(std::int64_t offset, const void* buf, std::size_t n) {
  const long r = host::write_at(fd_, offset, buf, n);
  // Any count below n records errno, including a partial transfer.
  if (r < static_cast<long>(n)) last_error_ = errno;
  return r;
}

long File::read(void* buf, std::size_t n) {
  for (;;) {
    // One read call: a short count is returned as it is, and only EINTR is retried.
    const ssize_t r = ::read(fd_, buf, n);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) last_error_ = errno;
    return static_cast<long>(r);
  }
}

long File::write(const void* buf, std::size_t n) {
  const long r = host::write_all(fd_, buf, n);
  if (r < static_cast<long>(n)) last_error_ = errno;
  return r;
}

bool File::truncate(std::int64_t length) {
  if (::ftruncate(fd_, length) == 0) return true;
  last_error_ = errno;
  return false;
}

bool File::lock(int timeout_ms) {
  const int err = host::lock_whole_file(fd_, timeout_ms);
  // A timeout leaves last_error_ as it was; only other errors are recorded, and false alone
  // reports the timeout.
  if (err != 0 && err != ETIMEDOUT) last_error_ = err;
  return err == 0;
}

void File::unlock() {
  host::unlock_whole_file(fd_);
}

bool File::sync() {
  return ::fsync(fd_) == 0;
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  // Identity is device and inode after following links, so two hard-linked names, or a link and
  // its target, are the same file; an empty path never matches.
  return !a.empty() && !b.empty() && ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool names_special_file(std::string_view dos_path) {
  const auto host = host_path(dos_path);
  struct stat st;
  if (!host || ::stat(host->c_str(), &st) != 0) return false;
  if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return false;
  // The null device reached as nul is not special; other character devices, FIFOs and sockets are;
  // a missing or unmapped path is not.
  return !(S_ISCHR(st.st_mode) && is_nul(dos_path));
}

host::Failure replace_file(std::string_view dos_path, std::string_view bytes) {
  const auto host = host_path(dos_path);
  if (!host) return unmapped(dos_path);
  std::string target = *host;
  mode_t mode = 0666;
  struct stat st;
  // An existing name must be a regular file (stat follows links, so a link to one passes), and its
  // permission bits carry over to the new file.
  if (::stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      return host::Failure::of_errno(host::Failure::Kind::not_regular,
                                     S_ISDIR(st.st_mode) ? EISDIR : 0, target);
    }
    char real[PATH_MAX];
    // Resolving links makes the rename replace the file a link points to, leaving the link itself
    // in place.
    if (::realpath(target.c_str(), real) != nullptr) target = real;
    mode = st.st_mode & 07777;
  }
  const std::size_t slash = target.find_last_of('/');
  // The temporary goes in the target's own folder, so the rename stays on one file system and
  // swaps the name in one step.
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string temp;
  int fd = -1;
  // O_EXCL with O_NOFOLLOW never reuses an existing name or follows a link already there; a taken
  // name moves to the next attempt, e.g. .pwxnew.1234.0 then .pwxnew.1234.1, and EEXIST at attempt
  // 100 gives up.
  for (unsigned attempt = 0; fd < 0; ++attempt) {
    temp = folder + ".pwxnew." + std::to_string(::getpid()) + "." + std::to_string(attempt);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt >= 100)) {
      return host::Failure::of_errno(host::Failure::Kind::open_failed, errno, temp);
    }
  }
  File file(fd);
  // Every failure after the temporary exists removes it and reports the target path rather than
  // the temporary name.
  auto fail = [&](host::Failure::Kind kind, int error) {
    ::unlink(temp.c_str());
    return host::Failure::of_errno(kind, error, target);
  };
  // When mode is 0666 fchmod is skipped, so the new file keeps 0666 less the process umask.
  if (mode != 0666 && ::fchmod(fd, mode) != 0)
    return fail(host::Failure::Kind::write_failed, errno);
  if (file.write(bytes.data(), bytes.size()) != static_cast<long>(bytes.size())) {
    return fail(host::Failure::Kind::write_failed, file.last_error());
  }
  // Data reaches the device before the rename, so the name is never switched to a file whose
  // contents are still unwritten.
  if (!file.sync()) return fail(host::Failure::Kind::write_failed, errno);
  // The descriptor is closed here so close's error can be seen; fd_ is cleared on both paths so
  // File's destructor does not close it again.
  if (::close(file.fd_) != 0) {
    file.fd_ = -1;
    return fail(host::Failure::Kind::write_failed, errno);
  }
  file.fd_ = -1;
  if (::rename(temp.c_str(), target.c_str()) != 0)
    return fail(host::Failure::Kind::write_failed, errno);
  return {};
}

// Every LF gets a CR in front, even one already after a CR: "\r\n" becomes "\r\r\n"; the reserve
// allows one line per 16 bytes.
std::string to_dos_text(std::string_view unix_text) {
  std::string out;
  out.reserve(unix_text.size() + unix_text.size() / 16);
  for (char c : unix_text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string from_dos_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    // Example: "A\r\nB\x1aC" gives "A\nB"; a CR not followed by LF is kept.
    if (c == '\x1a') break;
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    out += c;
  }
  return out;
}

std::optional<std::string> read_bytes(std::string_view dos_path, host::Failure& why) {
  auto f = File::open(dos_path, Mode::read, why);
  if (!f) return std::nullopt;
  std::string raw;
  char buf[65536];
  for (;;) {
    const long r = f->read(buf, sizeof buf);
    if (r < 0) {
      // Half a list or half the settings is not the file: say it failed.
      why = host::Failure::of_errno(host::Failure::Kind::read_failed, f->last_error(),
                                    host_path(dos_path).value_or(std::string(dos_path)));
      return std::nullopt;
    }
    if (r == 0) return raw;
    raw.append(buf, static_cast<std::size_t>(r));
  }
}

std::optional<std::string> read_text(std::string_view dos_path, host::Failure& why) {
  const auto raw = read_bytes(dos_path, why);
  if (!raw) return std::nullopt;
  return from_dos_text(*raw);
}

std::optional<TextReader> TextReader::open(std::string_view dos_path, host::Failure& why) {
  auto f = File::open(dos_path, Mode::read, why);
  if (!f) return std::nullopt;
  return TextReader(std::move(*f));
}

// fill is called only once buf_ is used up, so erasing up to pos_ empties it and the buffer then
// holds just the new chunk.
bool TextReader::fill() {
  char chunk[16384];
  const long r = file_.read(chunk, sizeof chunk);
  // A read error sets failed_ and is treated as the end, so read_line returns what it has and
  // at_end becomes true.
  if (r < 0) {
    failed_ = true;
    return false;
  }
  if (r == 0) return false;
  buf_.erase(0, pos_);
  pos_ = 0;
  buf_.append(chunk, static_cast<std::size_t>(r));
  return true;
}

// A CR waits in pending_cr_ for the next byte: followed by LF the pair becomes one "\n", otherwise
// the CR goes back into the line. Example: "a\rb\r\n" yields "a\rb\n".
std::string TextReader::read_line() {
  std::string line;
  if (at_end_) return line;
  for (;;) {
    // pending_cr_ survives a refill, so a CR LF split across two reads is still joined; a CR held
    // at the very end is returned as it is.
    if (pos_ >= buf_.size() && !fill()) {
      at_end_ = true;
      if (pending_cr_) line += '\r';
      pending_cr_ = false;
      return line;
    }
    const char c = buf_[pos_++];
    if (pending_cr_) {
      pending_cr_ = false;
      if (c == '\n') {
        line += '\n';
        return line;
      }
      line += '\r';
    }
    // A CR held just before ^Z was put into the line above; nothing after ^Z is read.
    if (c == '\x1a') {  // DOS end of text
      at_end_ = true;
      return line;
    }
    if (c == '\r') {
      pending_cr_ = true;
      continue;
    }
    line += c;
    if (c == '\n') return line;
  }
}

}  // namespace dos
