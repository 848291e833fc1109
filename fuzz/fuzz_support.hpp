#pragma once
// What the fuzz targets share: a property check that stops the run with the
// failing input, and one fresh temporary folder per fuzzing process.
#include <fcntl.h>
#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace fuzz {

// A broken property is a crash to libFuzzer: it keeps the input and stops.
#define FUZZ_CHECK(cond)                                                                \
  do {                                                                                  \
    if (!(cond)) {                                                                      \
      std::fprintf(stderr, "property failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
      std::abort();                                                                     \
    }                                                                                   \
  } while (0)

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The first line (without its "\n") and the rest: how several targets split
// one input into a setting and a file, so the seeds stay readable.
inline std::pair<std::string_view, std::string_view> first_line(std::string_view in) {
  const std::size_t nl = in.find('\n');
  if (nl == std::string_view::npos) return {in, {}};
  return {in.substr(0, nl), in.substr(nl + 1)};
}

// The folder removed at exit: a plain array, still whole when the exit
// handler runs (a std::string may be destroyed by then).
inline char temp_dir_to_remove[4096];

// A temporary folder made on first use and removed when the process exits
// normally (libFuzzer ends a timed run with exit()).
inline const std::string& temp_dir() {
  static const std::string path = [] {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/pwxfuzz.XXXXXX";
    if (templ.size() >= sizeof temp_dir_to_remove || ::mkdtemp(templ.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    std::memcpy(temp_dir_to_remove, templ.c_str(), templ.size() + 1);
    std::atexit([] {
      ::nftw(
          temp_dir_to_remove,
          [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
          FTW_DEPTH | FTW_PHYS);
    });
    return templ;
  }();
  return path;
}

// Rewrites a file in place. Not by truncating to zero first: ext4 flushes
// such a file to disk on close, which would slow a run a hundredfold.
inline void write_file(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  bool ok = fd >= 0;
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n =
        ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  ok = ok && ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
  if (fd >= 0) ::close(fd);
  if (!ok) {
    std::perror(path.c_str());
    std::abort();
  }
}

}  // namespace fuzz
