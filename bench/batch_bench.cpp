// A caller's real batch: PCBDSZ.LST of 100 small files (20 KB each) on a
// matched drive, copy-any-format on, through the built pinwex in list
// mode, one list per route (ZIP, ARJ, GIF, text, and all four mixed), and
// the ZIP and ARJ lists again with the archivers run as programs
// (PINWEX_ARCHIVERS=programs: our pkzip as a process, Debian's arj). In
// the same run, as baselines: 100 posix_spawns of /bin/true, a `cp` of
// each file, and Debian's arj running the two commands of the ARJ route by
// itself. A run of an empty list (start-up, the one-second wait before the
// port closes, the totals) is taken out of every route, so the figures are
// per file. Rounds are interleaved; medians of wall and processor time
// (this program's and every program's it waited for) are printed.
//
// Targets (judged on processor time, which a shared machine disturbs
// least): ZIP and ARJ at most 0.5x one `cp` (our editors run inside
// pinwex); text and GIF at most 1x one `cp`. PINWEX_BENCH_PINWEX names
// another pinwex to measure (with its adapters at ../libexec/pinwex
// beside it).
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/host/process.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int files = 100;
constexpr int file_bytes = 20 * 1024;
constexpr int rounds = 5;

bool run(std::vector<std::string> argv,
         const std::vector<std::pair<std::string, std::string>>& env = {}, bool quiet = true) {
  host::ProcessLaunch launch;
  launch.program = argv.front();
  launch.arguments = std::move(argv);
  if (quiet) launch.output_fd = launch.error_fd = host::null_fd;
  launch.environment = env;
  // No controlling terminal: the node's status screen stays in memory
  // instead of being drawn over the benchmark's terminal.
  launch.new_session = true;
  return host::run_process(launch).ok();
}

void write_random(const fs::path& p, std::size_t bytes, std::mt19937_64& rng) {
  std::string data(bytes, '\0');
  for (char& c : data) c = static_cast<char>(rng());
  std::ofstream(p, std::ios::binary) << data;
}

// Wall time, and processor time (user + system) of this program and of
// every program it waited for, in seconds. On a machine shared with other
// work the processor time is the steadier of the two.
struct Cost {
  double wall = 0;
  double cpu = 0;
};

double cpu_seconds() {
  double total = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage u{};
    ::getrusage(who, &u);
    total += static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
             static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  }
  return total;
}

Cost cost_of(auto&& work) {
  const double cpu0 = cpu_seconds();
  const auto t0 = std::chrono::steady_clock::now();
  work();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return {wall, cpu_seconds() - cpu0};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Medians of the wall and processor times, each on its own.
Cost median(const std::vector<Cost>& costs) {
  std::vector<double> wall, cpu;
  for (const Cost& c : costs) {
    wall.push_back(c.wall);
    cpu.push_back(c.cpu);
  }
  return {median(wall), median(cpu)};
}

struct Route {
  const char* name;
  std::vector<std::string> names;  // the files listed, on L:\CD
  std::vector<Cost> runs;          // whole pinwex runs, one per round
};

}  // namespace

int main() {
  const char* override_bin = std::getenv("PINWEX_BENCH_PINWEX");
  const std::string pinwex = override_bin ? override_bin : PINWEX_BIN_DIR "/pinwex";
  char tmpl[] = "/tmp/pwxbatch.XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) return 1;
  const fs::path root = tmpl;
  const fs::path cd = root / "L" / "CD", temp = root / "F" / "TEMP1", pcb = root / "C" / "PCB";
  const fs::path node = root / "node", work = root / "work", copies = root / "copies";
  for (const fs::path& d : {cd, temp, pcb, node, work, copies}) fs::create_directories(d);
  std::ofstream(pcb / "LOGO.TXT") << "Downloaded from THE DEMO BBS - 555-0100\r\n";
  std::ofstream(pcb / "AD.TXT") << "THE DEMO BBS\r\nCall us: 555-0100\r\n";
  std::ofstream(pcb / "GIFCOM.EXT", std::ios::binary)
      << std::string("\x21\xfe\x0dTHE DEMO BBS!\x00", 17);
  std::ofstream(pcb / "CALLER").flush();
  std::ofstream(node / "PINWEX.CFG", std::ios::binary)
      << "THE DEMO BBS\r\nL\r\nC:\\PCB\\LOGO.TXT\r\nF:\\TEMP\r\nC:\\PCB\\CALLER\r\nN\r\n"
         "Y\r\nY\r\nY\r\nY\r\nY\r\nDIRECT\r\nC:\\PCB\\AD.TXT\r\nC:\\PCB\\GIFCOM.EXT\r\n"
         "handshake both pB4096 estimate 0 SPEED\r\n";
  std::ofstream(node / "PCBOARD.SYS") << std::string(128, ' ');
  ::setenv("DOSDRIVE_L", (root / "L").c_str(), 1);
  ::setenv("DOSDRIVE_F", (root / "F").c_str(), 1);
  ::setenv("DOSDRIVE_C", (root / "C").c_str(), 1);
  ::unsetenv("COMSPEC");

  // One small file of each kind, made by the real tools, then 100 copies.
  std::mt19937_64 rng(7);
  write_random(work / "DATA.BIN", file_bytes - 200, rng);
  const bool made = run({"/usr/bin/zip", "-q", "-0", "-j", (work / "ONE.ZIP").string(),
                         (work / "DATA.BIN").string()}) &&
                    run({"/usr/bin/arj", "a", "-y", "-e", "-m0", (work / "ONE.ARJ").string(),
                         (work / "DATA.BIN").string()}) &&
                    run({"/usr/bin/convert", "-size", "140x140", "xc:gray", "+noise", "Random",
                         "-colors", "256", (work / "ONE.GIF").string()});
  if (!made) {
    std::fprintf(stderr, "batch_bench: zip, arj and ImageMagick's convert are needed\n");
    return 1;
  }
  std::string text;
  while (text.size() < file_bytes)
    text += "A line of a small text file, as a caller would fetch.\r\n";
  text.resize(file_bytes);
  std::ofstream(work / "ONE.TXT", std::ios::binary) << text;

  Route routes[] = {{"ZIP", {}, {}},          {"ARJ", {}, {}},         {"GIF", {}, {}},
                    {"text", {}, {}},         {"mixed", {}, {}},       {"empty list", {}, {}},
                    {"ZIP programs", {}, {}}, {"ARJ programs", {}, {}}};
  constexpr std::size_t zip_programs = 6, arj_programs = 7;
  const char* kinds[] = {"ZIP", "ARJ", "GIF", "TXT"};
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i < files; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "%c%03d.%s", kinds[k][0], i, kinds[k]);
      fs::copy_file(work / (std::string("ONE.") + kinds[k]), cd / name);
      routes[k].names.push_back(name);
      if (i % 4 == k) routes[4].names.push_back(name);  // mixed: 25 of each
    }
  }
  routes[zip_programs].names = routes[0].names;
  routes[arj_programs].names = routes[1].names;

  // What the ARJ route asks of arj, run by hand on fresh copies.
  const auto arj_by_itself = [&] {
    for (int i = 0; i < files; ++i) {
      fs::copy_file(work / "ONE.ARJ", copies / ("A" + std::to_string(i) + ".ARJ"),
                    fs::copy_options::overwrite_existing);
    }
    return cost_of([&] {
      for (int i = 0; i < files; ++i) {
        const std::string a = (copies / ("A" + std::to_string(i) + ".ARJ")).string();
        run({"/usr/bin/arj", "c", a, "-z" + (pcb / "LOGO.TXT").string()});
        run({"/usr/bin/arj", "a", a, (pcb / "AD.TXT").string()}, {{"ARJ_SW", "-e"}});
      }
    });
  };

  std::vector<Cost> spawn_c, cp_c, arj_c;
  fs::current_path(node);
  for (int round = 0; round < rounds; ++round) {
    for (Route& r : routes) {
      std::string list;
      for (const std::string& n : r.names) list += "L:\\CD\\" + n + "\r\n";
      std::ofstream(node / "PCBDSZ.LST", std::ios::binary) << list;
      fs::remove(node / "pinwex.lst");
      for (const auto& e : fs::directory_iterator(temp)) fs::remove(e.path());
      const bool programs = &r == &routes[zip_programs] || &r == &routes[arj_programs];
      std::vector<std::pair<std::string, std::string>> env;
      if (programs) env.emplace_back("PINWEX_ARCHIVERS", "programs");
      r.runs.push_back(cost_of([&] { run({pinwex, "PINWEX.CFG", "1", "@", "3"}, env); }));
      if (r.names.size() && !fs::exists(node / "pinwex.lst")) {
        std::fprintf(stderr, "batch_bench: pinwex listed nothing for %s\n", r.name);
        return 1;
      }
    }
    spawn_c.push_back(cost_of([&] {
      for (int i = 0; i < files; ++i) run({"/bin/true"});
    }));
    for (const auto& e : fs::directory_iterator(copies)) fs::remove(e.path());
    cp_c.push_back(cost_of([&] {
      for (int i = 0; i < files; ++i) {
        run({"/bin/cp", (cd / routes[3].names[static_cast<std::size_t>(i)]).string(),
             copies.string()});
      }
    }));
    arj_c.push_back(arj_by_itself());
  }

  // Per file, in milliseconds; a route's run less the empty list's.
  const Cost empty = median(routes[5].runs);
  const auto per_file = [&](const std::vector<Cost>& c, const Cost& less) {
    const Cost m = median(c);
    return Cost{(m.wall - less.wall) * 1000.0 / files, (m.cpu - less.cpu) * 1000.0 / files};
  };
  const Cost spawn = per_file(spawn_c, {}), cp = per_file(cp_c, {}), arj = per_file(arj_c, {});
  const Cost two_spawns{2 * spawn.wall, 2 * spawn.cpu};

  std::printf("batch of %d files of %d KB in list mode, copy-any-format on (median of %d rounds)\n",
              files, file_bytes / 1024, rounds);
  std::printf("pinwex: %s\n", pinwex.c_str());
  std::printf(
      "empty list run (start, one-second wait, totals): %.3f s wall, %.1f ms processor;"
      " taken out below\n",
      empty.wall, empty.cpu * 1000.0);
  std::printf(
      "baselines per file, wall / processor ms: spawn of /bin/true %.3f / %.3f,"
      " cp %.3f / %.3f, arj's two commands %.3f / %.3f\n\n",
      spawn.wall, spawn.cpu, cp.wall, cp.cpu, arj.wall, arj.cpu);
  std::printf("%-6s %9s %7s %9s %7s   %s\n", "route", "wall ms", "ratio", "proc ms", "ratio",
              "baseline (targets judged on processor time)");
  bool met = true;
  const auto line = [&](const char* name, const Route& r, const Cost& base, const char* what,
                        double target) {
    const Cost c = per_file(r.runs, empty);
    const double ratio = c.cpu / base.cpu;
    std::printf("%-6s %9.3f %6.2fx %9.3f %6.2fx   %s", name, c.wall, c.wall / base.wall, c.cpu,
                ratio, what);
    if (target > 0) {
      std::printf(" (target <= %.1fx)", target);
      met = met && ratio <= target;
    }
    std::printf("\n");
  };
  line("ZIP", routes[0], cp, "one cp, our pkzip inside pinwex", 0.5);
  line("ZIP", routes[zip_programs], cp, "one cp, our pkzip as a program", 0);
  line("ZIP", routes[0], two_spawns, "two spawns of /bin/true", 0);
  line("ARJ", routes[1], cp, "one cp, our ARJ editor", 0.5);
  line("ARJ", routes[arj_programs], cp, "one cp, Debian's arj", 0);
  line("ARJ", routes[1], arj, "arj's two commands by themselves (spawns included)", 0);
  line("GIF", routes[2], cp, "one cp", 1.0);
  line("text", routes[3], cp, "one cp", 1.0);
  line("mixed", routes[4], cp, "one cp", 0);

  fs::current_path("/");
  fs::remove_all(root);
  if (!met) std::printf("\na target was missed\n");
  return met ? 0 : 2;
}
