#include "platform/dos/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/dos/host_path.hpp"

namespace dos {

std::optional<File> File::open(std::string_view dos_path, Mode mode, int* err) {
  const auto host = host_path(dos_path);
  if (!host) {
    if (err) *err = ENOENT;  // no such drive
    return std::nullopt;
  }
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::read:
      flags |= O_RDONLY;
      break;
    case Mode::read_write:
      flags |= O_RDWR;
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
  do {
    fd = ::open(host->c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (err) *err = errno;
    return std::nullopt;
  }
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    if (err) *err = EISDIR;
    return std::nullopt;
  }
  return File(fd);
}

File::File(File&& other) noexcept : fd_(other.fd_), last_error_(other.last_error_) {
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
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

long File::read_at(std::int64_t offset, void* buf, std::size_t n) const {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r = ::pread(fd_, static_cast<char*>(buf) + done, n - done, offset + done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return done > 0 ? static_cast<long>(done) : -1;
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  return static_cast<long>(done);
}

long File::write_at(std::int64_t offset, const void* buf, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r = ::pwrite(fd_, static_cast<const char*>(buf) + done, n - done, offset + done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      last_error_ = r < 0 ? errno : ENOSPC;
      return done > 0 ? static_cast<long>(done) : -1;
    }
    done += static_cast<std::size_t>(r);
  }
  return static_cast<long>(done);
}

long File::read(void* buf, std::size_t n) {
  for (;;) {
    const ssize_t r = ::read(fd_, buf, n);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) last_error_ = errno;
    return static_cast<long>(r);
  }
}

long File::write(const void* buf, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r = ::write(fd_, static_cast<const char*>(buf) + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      last_error_ = r < 0 ? errno : ENOSPC;
      return done > 0 ? static_cast<long>(done) : -1;
    }
    done += static_cast<std::size_t>(r);
  }
  return static_cast<long>(done);
}

bool File::truncate(std::int64_t length) {
  if (::ftruncate(fd_, length) == 0) return true;
  last_error_ = errno;
  return false;
}

bool File::lock(int timeout_ms) {
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (::fcntl(fd_, F_SETLK, &fl) == 0) return true;
    if (errno != EACCES && errno != EAGAIN && errno != EINTR) {
      last_error_ = errno;
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void File::unlock() {
  struct flock fl = {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  ::fcntl(fd_, F_SETLK, &fl);
}

bool File::sync() {
  return ::fsync(fd_) == 0;
}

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
    if (c == '\x1a') break;
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    out += c;
  }
  return out;
}

std::optional<std::string> read_text(std::string_view dos_path, int* err) {
  auto f = File::open(dos_path, Mode::read, err);
  if (!f) return std::nullopt;
  std::string raw;
  char buf[65536];
  for (;;) {
    const long r = f->read(buf, sizeof buf);
    if (r <= 0) break;
    raw.append(buf, static_cast<std::size_t>(r));
  }
  return from_dos_text(raw);
}

std::optional<TextReader> TextReader::open(std::string_view dos_path, int* err) {
  auto f = File::open(dos_path, Mode::read, err);
  if (!f) return std::nullopt;
  return TextReader(std::move(*f));
}

bool TextReader::fill() {
  char chunk[16384];
  const long r = file_.read(chunk, sizeof chunk);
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

std::string TextReader::read_line() {
  std::string line;
  if (at_end_) return line;
  for (;;) {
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
