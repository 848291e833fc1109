// The COPY built-in against cp on the same 200 MB file.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/ratio_reporter.hpp"
#include "platform/dos/copy_builtin.hpp"

extern char** environ;

namespace {

struct Files {
  std::string dir, source, target;
  Files() {
    char tmpl[] = "/tmp/pwxbench.XXXXXX";
    dir = ::mkdtemp(tmpl);
    source = dir + "/SOURCE.ZIP";
    target = dir + "/TARGET.ZIP";
    std::ofstream f(source, std::ios::binary);
    std::vector<char> block(1 << 20);
    unsigned x = 12345;
    for (int mb = 0; mb < 200; ++mb) {
      for (char& c : block) c = static_cast<char>((x = x * 1103515245 + 12345) >> 16);
      f.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  ~Files() {
    ::unlink(source.c_str());
    ::unlink(target.c_str());
    ::rmdir(dir.c_str());
  }
};

Files& files() {
  static Files f;
  return f;
}

void BM_copy_baseline_cp(benchmark::State& state) {
  Files& f = files();
  for (auto _ : state) {
    const char* argv[] = {"cp", f.source.c_str(), f.target.c_str(), nullptr};
    pid_t pid;
    posix_spawnp(&pid, "cp", nullptr, nullptr, const_cast<char**>(argv), environ);
    int st;
    waitpid(pid, &st, 0);
  }
  state.SetBytesProcessed(state.iterations() * (200LL << 20));
}

void BM_copy_builtin(benchmark::State& state) {
  Files& f = files();
  for (auto _ : state) {
    if (!dos::copy_file(f.source, f.target).ok) state.SkipWithError("copy failed");
  }
  state.SetBytesProcessed(state.iterations() * (200LL << 20));
}

BENCHMARK(BM_copy_baseline_cp)->Name("copy200MB/baseline")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_copy_builtin)->Name("copy200MB/COPY built-in")->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return benchratio::main(argc, argv); }
