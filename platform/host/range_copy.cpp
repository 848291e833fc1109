#include "platform/host/range_copy.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/host/whole_io.hpp"

namespace host {

namespace {

constexpr std::int64_t page = 4096;
constexpr std::int64_t step = 1 << 20;  // the pipe's size, and the buffer's
// How far past the source's place within a page a target may lie and
// still stall the copy (measured: up to 12 bytes; kept wide for other
// processors).
constexpr std::int64_t stall_zone = 32;

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int* put() { return &fd_; }

 private:
  int fd_;
};

// Through a buffer placed half a page from the source's place in a page:
// neither the read nor the write then copies to just past where it reads.
bool by_buffer(int in, std::int64_t& offset, int out, std::int64_t& length) {
  const std::size_t size = static_cast<std::size_t>(std::min(length, step));
  const std::size_t room = (size / page + 2) * page;
  std::unique_ptr<char, decltype(&std::free)> block(
      static_cast<char*>(std::aligned_alloc(page, room)), &std::free);
  if (!block) return false;
  char* const buf = block.get() + (offset + page / 2) % page;
  while (length > 0) {
    const ssize_t r =
        ::pread(in, buf, static_cast<std::size_t>(std::min<std::int64_t>(length, size)),
                static_cast<off_t>(offset));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      if (r == 0) errno = EIO;
      return false;
    }
    if (host::write_all(out, buf, static_cast<std::size_t>(r)) != r) return false;
    offset += r;
    length -= r;
  }
  return true;
}

// Splices through a pipe of `step` bytes; false with EINVAL or ENOSYS
// untouched when these files cannot be spliced.
bool by_splice(int in, std::int64_t& offset, int out, std::int64_t& length) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    errno = ENOSYS;  // no descriptors left: copy without a pipe
    return false;
  }
  const Descriptor from_pipe(ends[0]), to_pipe(ends[1]);
  ::fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(step));  // a smaller pipe still works
  while (length > 0) {
    loff_t at = offset;
    const ssize_t n = ::splice(in, &at, to_pipe.get(), nullptr,
                               static_cast<std::size_t>(std::min(length, step)), SPLICE_F_MOVE);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    for (ssize_t left = n; left > 0;) {
      const ssize_t m = ::splice(from_pipe.get(), nullptr, out, nullptr,
                                 static_cast<std::size_t>(left), SPLICE_F_MOVE);
      if (m < 0 && errno == EINTR) continue;
      if (m <= 0) {
        // Bytes left in the pipe are lost: this copy cannot go on.
        if (m == 0) errno = EIO;
        if (errno == EINVAL || errno == ENOSYS) errno = EIO;
        return false;
      }
      left -= m;
    }
    offset += n;
    length -= n;
  }
  return true;
}

bool by_copy_file_range(int in, std::int64_t& offset, int out, std::int64_t& length) {
  while (length > 0) {
    loff_t at = offset;
    const ssize_t n = ::copy_file_range(in, &at, out, nullptr, static_cast<std::size_t>(length), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    offset += n;
    length -= n;
  }
  return true;
}

bool unsupported(int err) {
  return err == EINVAL || err == ENOSYS || err == EXDEV || err == EOPNOTSUPP;
}

}  // namespace

bool copy_range(int in, std::int64_t offset, int out, std::int64_t length) {
  const off_t at = ::lseek(out, 0, SEEK_CUR);
  if (at < 0) return false;
  const std::int64_t shift = ((at - offset) % page + page) % page;
  // What cp asks for too: a larger read-ahead where the source is slow.
  if (length >= step) ::posix_fadvise(in, offset, length, POSIX_FADV_SEQUENTIAL);
  if (shift > 0 && shift < stall_zone) return by_buffer(in, offset, out, length);
  // Small ranges are not worth a pipe.
  if (length >= step) {
    if (by_splice(in, offset, out, length)) return true;
    if (!unsupported(errno)) return false;
  }
  if (by_copy_file_range(in, offset, out, length)) return true;
  if (!unsupported(errno)) return false;
  return by_buffer(in, offset, out, length);
}

}  // namespace host
