// What the status screen costs the terminal in a list run of 1,000 files:
// bytes and writes sent, and time, for DIRECT output (one write per
// operation), BIOS output (one write per character) and, as the baseline
// of a naive writer, a full redraw of every drawn cell whenever DIRECT
// output sends an operation's changes (bench/full_redraw.hpp).
// The screen runs in-process; its output goes to /dev/null through a sink
// that counts. Figures are ratios against DIRECT, measured in this run.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/full_redraw.hpp"
#include "platform/video/kit.hpp"
#include "stamper/node.hpp"
#include "stamper/run.hpp"
#include "stamper/status_screen.hpp"

namespace {

constexpr int files = 1000;

class NullCountingSink : public video::Sink {
 public:
  NullCountingSink() : fd_(::open("/dev/null", O_WRONLY | O_CLOEXEC)) {}
  ~NullCountingSink() override { ::close(fd_); }
  void write(const char* data, std::size_t size) override {
    ++writes;
    bytes += size;
    [[maybe_unused]] ssize_t n = ::write(fd_, data, size);
  }
  long long writes = 0;
  long long bytes = 0;

 private:
  int fd_;
};

struct Figures {
  long long bytes = 0, writes = 0;
  double ms = 0;
};

enum class Output { direct, bios, full_redraw };

// One list run: the screen drawn, the panel filled, then for every file
// the steps a file not on a matched drive goes through, and the total.
// The full redraw's screen is drawn as BIOS draws it.
Figures list_run(Output output) {
  NullCountingSink sink;
  bench::FullRedrawSink redrawn(sink, false);
  video::Kit kit(video::KitOptions{
      .sink = output == Output::full_redraw ? static_cast<video::Sink*>(&redrawn) : &sink});
  video::use_kit(&kit);
  stamper::Node node;
  stamper::Run& run = node.run;
  run.cfg.vm = output == Output::direct ? "DIRECT" : "BIOS";
  run.cfg.cl = "@";
  run.opts = stamper::interpret(run.cfg);
  const auto start = std::chrono::steady_clock::now();
  node.screen.draw(run.opts);
  if (output == Output::full_redraw) {
    kit.setvparam(video::output_direct);
    redrawn.redraw(kit.screen());
  }
  node.screen.fill_panel(run.opts);
  for (int i = 0; i < files; ++i) {
    node.screen.perform(stamper::step_reading_list);
    const std::string path = "C:\\DL\\FILE" + std::to_string(i) + ".ZIP";
    node.screen.show_file_name("FILE" + std::to_string(i) + ".ZIP");
    node.screen.perform(stamper::step_copying_original_path);
    node.reporter.report(
        stamper::finished(stamper::word_not_matched, stamper::label_bypassed, path));
  }
  node.screen.show_total(files);
  const auto end = std::chrono::steady_clock::now();
  video::use_kit(nullptr);
  return {sink.bytes, sink.writes, std::chrono::duration<double, std::milli>(end - start).count()};
}

Figures best_of(Output output, int rounds) {
  Figures best = list_run(output);
  for (int i = 1; i < rounds; ++i) {
    const Figures f = list_run(output);
    if (f.ms < best.ms) best = f;
  }
  return best;
}

}  // namespace

int main() {
  // w2out lists each file in PINWEX.LST in the current folder: use a fresh one.
  char dir[] = "/tmp/pwx-screen-bench-XXXXXX";
  if (!::mkdtemp(dir) || ::chdir(dir) != 0) return 1;

  const Figures direct = best_of(Output::direct, 5);
  const Figures bios = best_of(Output::bios, 5);
  const Figures full = best_of(Output::full_redraw, 5);

  std::printf("list run of %d files, status screen output to /dev/null (best of 5)\n", files);
  std::printf("%-12s %12s %10s %10s %12s %12s\n", "output", "bytes", "writes", "ms", "bytes/DIRECT",
              "time/DIRECT");
  for (auto [name, f] : {std::pair{"DIRECT", direct}, {"BIOS", bios}, {"full redraw", full}}) {
    std::printf("%-12s %12lld %10lld %10.2f %12.2f %12.2f\n", name, f.bytes, f.writes, f.ms,
                static_cast<double>(f.bytes) / static_cast<double>(direct.bytes), f.ms / direct.ms);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
