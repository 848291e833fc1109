// A shifted copy of 200 MB (what an edited archive's members take when
// its new header is longer than the old) against `cp` of the whole file,
// in one run, interleaved: host::copy_range, and plain copy_file_range as
// the editor used before, each with the target 41 bytes further than the
// source (a short new comment), 4 bytes further (just past the source in
// a page), a page further and before it. Prints the median wall and
// processor times and their ratios to cp. Works in a folder of /tmp that
// it removes at the end.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/noise_file.hpp"
#include "platform/host/range_copy.hpp"

namespace fs = std::filesystem;

namespace {

struct Times {
  std::vector<double> wall, processor;
};

double processor_seconds(int who) {
  rusage u{};
  ::getrusage(who, &u);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

bool old_copy(int in, std::int64_t offset, int out, std::int64_t length) {
  while (length > 0) {
    loff_t at = offset;
    const ssize_t n = ::copy_file_range(in, &at, out, nullptr, static_cast<std::size_t>(length), 0);
    if (n <= 0) return false;
    offset += n;
    length -= n;
  }
  return true;
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/pwxbench.XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) return 1;
  const fs::path dir = tmpl;
  const std::string source = dir / "SOURCE.ARJ", target = dir / "TARGET.ARJ";
  if (!bench::write_noise_file(source, 200)) {
    std::printf("cannot write %s\n", source.c_str());
    fs::remove_all(dir);
    return 1;
  }
  const std::int64_t size = static_cast<std::int64_t>(fs::file_size(source));
  constexpr std::int64_t from = 100;  // the old header's end

  using Copy = std::function<bool(int, std::int64_t, int, std::int64_t)>;
  struct Variant {
    const char* what;
    std::size_t head;  // the new header's length
    Copy copy;
  };
  const Variant variants[] = {
      {"copy_file_range, 41 bytes further", 141, old_copy},
      {"copy_range,      41 bytes further", 141, host::copy_range},
      {"copy_file_range,  4 bytes further", 104, old_copy},
      {"copy_range,       4 bytes further", 104, host::copy_range},
      {"copy_file_range, a page further", 4196, old_copy},
      {"copy_range,      a page further", 4196, host::copy_range},
      {"copy_range,      40 bytes before", 60, host::copy_range},
  };
  constexpr int reps = 7;
  Times cp;
  std::vector<Times> times(std::size(variants));
  bool ok = true;
  const std::string cp_command = "cp '" + source + "' '" + target + "'";
  for (int r = 0; r < reps; ++r) {
    fs::remove(target);
    double c0 = processor_seconds(RUSAGE_CHILDREN);
    auto t0 = std::chrono::steady_clock::now();
    ok = std::system(cp_command.c_str()) == 0 && ok;
    cp.wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    cp.processor.push_back(processor_seconds(RUSAGE_CHILDREN) - c0);
    for (std::size_t v = 0; v < std::size(variants); ++v) {
      fs::remove(target);
      c0 = processor_seconds(RUSAGE_SELF);
      t0 = std::chrono::steady_clock::now();
      const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
      const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      const std::string head(variants[v].head, 'h');
      ok = ::write(out, head.data(), head.size()) == static_cast<ssize_t>(head.size()) && ok;
      ok = variants[v].copy(in, from, out, size - from) && ok;
      ::close(in);
      ok = ::close(out) == 0 && ok;
      times[v].wall.push_back(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      times[v].processor.push_back(processor_seconds(RUSAGE_SELF) - c0);
      ok = fs::file_size(target) == variants[v].head + static_cast<std::size_t>(size - from) && ok;
    }
  }
  const double cw = median(cp.wall), cc = median(cp.processor);
  std::printf("%-36s %9s %8s %9s %8s\n", "200 MB, median of 7", "wall ms", "wall/cp", "proc ms",
              "proc/cp");
  std::printf("%-36s %9.1f %8.2f %9.1f %8.2f\n", "cp", cw * 1e3, 1.0, cc * 1e3, 1.0);
  for (std::size_t v = 0; v < std::size(variants); ++v) {
    const double w = median(times[v].wall), c = median(times[v].processor);
    std::printf("%-36s %9.1f %8.2f %9.1f %8.2f\n", variants[v].what, w * 1e3, w / cw, c * 1e3,
                c / cc);
  }
  fs::remove_all(dir);
  if (!ok) std::printf("a copy failed\n");
  return ok ? 0 : 1;
}
