// The COPY built-in against cp on the same 200 MB file.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/noise_file.hpp"
#include "platform/dos/copy_builtin.hpp"

extern char** environ;

namespace {

// Owns a fresh folder under /tmp holding a 200 MB noise source; written records whether that
// source was made, and the destructor removes both files and the folder.
struct Files {
  std::string dir, source, target;
  bool written = false;
  Files() {
    char tmpl[] = "/tmp/pwxbench.XXXXXX";
    dir = ::mkdtemp(tmpl);
    source = dir + "/SOURCE.ZIP";
    target = dir + "/TARGET.ZIP";
    written = bench::write_noise_file(source, 200);
  }
  ~Files() {
    ::unlink(source.c_str());
    ::unlink(target.c_str());
    ::rmdir(dir.c_str());
  }
};

// A function-local static, so the source is written once, on the first call, and cleaned up at
// program exit.
Files& files() {
  static Files f;
  return f;
}

// Waits for cp to exit so the timing covers the whole copy; cp is found through PATH.
void run_cp(const Files& f) {
  const char* argv[] = {"cp", f.source.c_str(), f.target.c_str(), nullptr};
  pid_t pid;
  posix_spawnp(&pid, "cp", nullptr, nullptr, const_cast<char**>(argv), environ);
  int st;
  waitpid(pid, &st, 0);
}

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// cp and the built-in take turns, each going first every other round, so
// that neither inherits the other's dirty page cache more often.
void BM_copy_interleaved(benchmark::State& state) {
  Files& f = files();
  if (!f.written) {
    state.SkipWithError("cannot write the source file");
    return;
  }
  std::vector<double> cp_ms, copy_ms;
  int round = 0;
  for (auto _ : state) {
    for (int turn = 0; turn < 2; ++turn) {
      // cp goes first in even rounds and second in odd ones: round 0 runs cp then COPY, round 1
      // runs COPY then cp.
      const bool cp_now = (turn == 0) == (round % 2 == 0);
      const auto t0 = std::chrono::steady_clock::now();
      if (cp_now) {
        run_cp(f);
        cp_ms.push_back(ms_since(t0));
      } else {
        // A true result from copy_file is taken as failure.
        if (dos::copy_file(f.source, f.target)) state.SkipWithError("copy failed");
        copy_ms.push_back(ms_since(t0));
      }
    }
    ++round;
  }
  std::sort(cp_ms.begin(), cp_ms.end());
  std::sort(copy_ms.begin(), copy_ms.end());
  // With seven iterations each list holds seven times, so the median is the fourth after sorting,
  // index 3.
  state.counters["cp_median_ms"] = cp_ms[cp_ms.size() / 2];
  state.counters["COPY_median_ms"] = copy_ms[copy_ms.size() / 2];
  // Under 1 means the built-in beat cp.
  state.counters["COPY_over_cp"] = copy_ms[copy_ms.size() / 2] / cp_ms[cp_ms.size() / 2];
}

BENCHMARK(BM_copy_interleaved)
    ->Name("copy200MB/COPY built-in against cp")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
