/*
 * Each public call hands whole() a step that moves the bytes after `done` with pread, pwrite or
 * write, at the offset plus done, and whole repeats that step until all n bytes have moved.
 */
#include "platform/host/whole_io.hpp"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

namespace host {

namespace {

// `step(done)` moves what is left after `done` bytes.
template <class Step>
long whole(std::size_t n, bool reading, Step step) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r = step(done);
    if (r < 0 && errno == EINTR) continue;
    // End of file ends a read short without setting an error.
    if (r == 0 && reading) break;
    if (r <= 0) {
      if (r == 0) errno = ENOSPC;
      // After 60 of 100 bytes an error still returns 60, with errno telling why.
      return done > 0 ? static_cast<long>(done) : -1;
    }
    done += static_cast<std::size_t>(r);
  }
  return static_cast<long>(done);
}

}  // namespace

long read_at(int fd, std::int64_t offset, void* buf, std::size_t n) {
  return whole(n, true, [&](std::size_t done) {
    return ::pread(fd, static_cast<char*>(buf) + done, n - done,
                   static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
  });
}

long write_at(int fd, std::int64_t offset, const void* buf, std::size_t n) {
  return whole(n, false, [&](std::size_t done) {
    return ::pwrite(fd, static_cast<const char*>(buf) + done, n - done,
                    static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
  });
}

long write_all(int fd, const void* buf, std::size_t n) {
  return whole(n, false, [&](std::size_t done) {
    return ::write(fd, static_cast<const char*>(buf) + done, n - done);
  });
}

}  // namespace host
