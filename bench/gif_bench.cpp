// GIF stamping on a 100 MB animation against `cp` of the same file, in
// one run, and the peak memory of a pinwex run stamping it against one
// stamping a 1 MB picture.
//
// The picture is made here: 8-bit frames stored as uncompressed LZW
// (a clear code every 250 literals keeps the codes 9 bits wide), a
// NETSCAPE2.0 loop extension and no comment, so the extension scan reads
// the whole last quarter and the block walk every sub-block.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "stamper/gif_comment.hpp"
#include "stamper/node.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

class BitWriter {
 public:
  explicit BitWriter(std::string& out) : out_(out) {}
  void put(unsigned code, int width) {
    acc_ |= static_cast<std::uint32_t>(code) << bits_;
    bits_ += width;
    while (bits_ >= 8) {
      out_ += static_cast<char>(acc_ & 0xFF);
      acc_ >>= 8;
      bits_ -= 8;
    }
  }
  void flush() {
    if (bits_ > 0) out_ += static_cast<char>(acc_ & 0xFF);
    acc_ = 0;
    bits_ = 0;
  }

 private:
  std::string& out_;
  std::uint32_t acc_ = 0;
  int bits_ = 0;
};

std::string sub_blocks(const std::string& data) {
  std::string out;
  for (std::size_t i = 0; i < data.size(); i += 255) {
    const std::size_t n = std::min<std::size_t>(255, data.size() - i);
    out += static_cast<char>(n);
    out.append(data, i, n);
  }
  out += '\0';
  return out;
}

// One frame: graphic control extension, descriptor, LZW data.
std::string frame(int side, std::uint32_t& seed) {
  std::string lzw;
  BitWriter bits(lzw);
  const int pixels = side * side;
  for (int i = 0; i < pixels; ++i) {
    if (i % 250 == 0) bits.put(256, 9);  // clear
    seed = seed * 1664525u + 1013904223u;
    bits.put(seed >> 24, 9);
  }
  bits.put(257, 9);  // end of information
  bits.flush();
  std::string f("\x21\xF9\x04\x04\x05\x00\x00\x00", 8);
  f += '\x2C';
  f += std::string(4, '\0');
  f += static_cast<char>(side & 0xFF);
  f += static_cast<char>(side >> 8);
  f += static_cast<char>(side & 0xFF);
  f += static_cast<char>(side >> 8);
  f += '\0';
  f += '\x08';
  f += sub_blocks(lzw);
  return f;
}

void make_animation(const std::string& path, std::int64_t target_bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const int side = 1024;
  std::string head = "GIF89a";
  head += std::string("\x00\x04\x00\x04\xF7\x00\x00", 7);  // 1024x1024, 256 colours
  for (int i = 0; i < 256; ++i) head += std::string{char(i), char(255 - i), char(i / 2)};
  head += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
  out << head;
  std::int64_t written = static_cast<std::int64_t>(head.size());
  std::uint32_t seed = 12345;
  while (written < target_bytes) {
    const std::string f = frame(side, seed);
    out << f;
    written += static_cast<std::int64_t>(f.size());
  }
  out << ';';
}

struct Child {
  double seconds = 0;
  long max_rss_kb = 0;
  int status = -1;
};

// Runs a program to its end, its standard output discarded.
Child spawn_and_wait(const std::vector<std::string>& args, const std::string& cwd = "",
                     const std::vector<std::string>& extra_env = {}) {
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
  for (const auto& e : extra_env) env_strings.push_back(e);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> a = args;
  std::vector<char*> argv;
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  Child c;
  const int rc = ::posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return c;
  rusage ru{};
  ::wait4(pid, &c.status, 0, &ru);
  c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  c.max_rss_kb = ru.ru_maxrss;
  return c;
}

// A child's peak memory counts the memory of the process it was started
// from, so the program to measure is started by a fresh, small copy of
// this one ("--run"), which reports the figure in a file.
long peak_rss_kb(const std::string& self, const std::string& dir,
                 const std::vector<std::string>& args, const std::string& cwd = "",
                 const std::vector<std::string>& env = {}) {
  const std::string report = dir + "/rss.txt";
  std::vector<std::string> a = {self, "--run", report, cwd};
  a.insert(a.end(), args.begin(), args.end());
  spawn_and_wait(a, "", env);
  long kb = -1;
  std::ifstream(report) >> kb;
  return kb;
}

int run_measured(int argc, char** argv) {
  std::vector<std::string> args(argv + 4, argv + argc);
  const Child c = spawn_and_wait(args, argv[3]);
  std::ofstream(argv[2]) << (c.status == 0 ? c.max_rss_kb : -1) << "\n";
  return 0;
}

// The yardstick: a program that holds the whole picture in memory.
int slurp(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return all.empty() ? 1 : 0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "--run") return run_measured(argc, argv);
  if (argc == 3 && std::string(argv[1]) == "--slurp") return slurp(argv[2]);
  const std::string self = fs::canonical("/proc/self/exe");
  char tmpl[] = "/tmp/pwxgifbench.XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) return 1;
  const std::string dir = tmpl;
  fs::create_directories(dir + "/TEMP1");
  fs::create_directories(dir + "/src");
  const std::string big = dir + "/src/BIG.GIF";
  const std::string small = dir + "/src/SMALL.GIF";
  make_animation(big, 100LL * 1000 * 1000);
  make_animation(small, 1000 * 1000);
  {
    std::ofstream c(dir + "/GIFCOM.EXT", std::ios::binary);
    c << std::string(
        "\x21\xFE\x18"
        "Downloaded from Test BBS"
        "\x00",
        28);
  }
  std::printf("picture: %lld bytes, %lld bytes\n", static_cast<long long>(fs::file_size(big)),
              static_cast<long long>(fs::file_size(small)));

  // Stamping (direct call) against cp, interleaved, medians of 7.
  stamper::Node node;
  stamper::Run& run = node.run;
  run.cfg.td = "F:\\TEMP";
  run.cfg.gc = "F:\\GIFCOM.EXT";
  run.cfg.cl = "@";
  run.mn = "1";
  run.opts = stamper::interpret(run.cfg);
  const stamper::ListedFile file = stamper::listed_file(run, "F:\\TEMP1\\BIG.GIF");
  ::setenv("DOSDRIVE_F", dir.c_str(), 1);
  fs::current_path(dir);
  fs::copy_file(big, dir + "/TEMP1/BIG.GIF", fs::copy_options::overwrite_existing);
  std::vector<double> stamp_s, cp_s;
  for (int i = 0; i < 7; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    node.reporter.report(stamper::fgif(run, file, node.reporter));
    stamp_s.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    cp_s.push_back(spawn_and_wait({"cp", big, dir + "/copy.gif"}).seconds);
    fs::remove(dir + "/copy.gif");
  }
  const double stamp = median(stamp_s), copy = median(cp_s);
  std::printf("stamp %.1f ms, cp %.1f ms, stamp/cp = %.2f\n", stamp * 1e3, copy * 1e3,
              stamp / copy);

  // Peak memory: whole pinwex runs (copy into TEMP and stamp), big and small.
  {
    std::ofstream cfg(dir + "/PINWEX.CFG", std::ios::binary);
    for (const char* line :
         {"Bench BBS", "L", "F:\\LOGO.TXT", "F:\\TEMP", "@", "N", "Y", "Y", "Y", "Y", "N", "BIOS",
          "F:\\AD.TXT", "F:\\GIFCOM.EXT", "handshake both pB4096 estimate 0 SPEED"}) {
      cfg << line << "\r\n";
    }
  }
  const std::string pinwex = std::string(PINWEX_BIN_DIR) + "/pinwex";
  const std::vector<std::string> env = {"DOSDRIVE_F=" + dir, "DOSDRIVE_L=" + dir + "/src"};
  const long b = peak_rss_kb(self, dir, {pinwex, "PINWEX.CFG", "1", "L:\\BIG.GIF", "1"}, dir, env);
  const long s =
      peak_rss_kb(self, dir, {pinwex, "PINWEX.CFG", "1", "L:\\SMALL.GIF", "1"}, dir, env);
  const long c = peak_rss_kb(self, dir, {"cp", big, dir + "/copy.gif"});
  const long whole = peak_rss_kb(self, dir, {self, "--slurp", big});
  std::printf(
      "peak RSS of a pinwex run: 100 MB picture %ld KiB, 1 MB picture %ld KiB, ratio %.2f\n", b, s,
      double(b) / double(s));
  std::printf("yardsticks: cp of the 100 MB picture %ld KiB, reading it whole %ld KiB\n", c, whole);
  const bool stamped = std::ifstream(dir + "/TEMP1/BIG.GIF").good() &&
                       fs::file_size(dir + "/TEMP1/BIG.GIF") == fs::file_size(big) - 1 + 28 + 1;
  std::printf("100 MB picture stamped by pinwex: %s\n", stamped ? "yes" : "NO");

  fs::current_path("/");
  fs::remove_all(dir);
  return stamped && b > 0 && s > 0 ? 0 : 1;
}
