// The whole ZIP and ARJ routes of one file (into TEMP, the comment, the
// advertisement member, PINWEX.LST) against `cp` of the same archive, and
// against the same routes run with the archivers as programs
// (PINWEX_ARCHIVERS=programs: our pkzip as a process, Debian's arj), on
// stored archives of 1, 20 and 200 MB. Prints medians and ratios to cp;
// the targets at 200 MB: the ARJ route at most 1.2x cp, the ZIP route at
// most 1.2x cp (it was 0.86x). Then the 200 MB ARJ with "copy any format"
// on, through the list's part as a run takes it: the list's copy is our
// editor's stamped archive, against the two writes of a plain COPY and
// the editor rewriting that copy. Works in a folder of /tmp that it
// removes at the end.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/dos/command_runner.hpp"
#include "platform/dos/copy_builtin.hpp"
#include "stamper/download_list.hpp"
#include "stamper/file_routing.hpp"
#include "stamper/node.hpp"

namespace fs = std::filesystem;

namespace {

int sh(const std::string& command) {
  return std::system(command.c_str());
}

std::string quoted(const std::string& s) {
  return "'" + s + "'";
}

// A stored (uncompressed) archive of random bytes, about `mb` megabytes,
// in a few members, as a CD-ROM's archive of compressed files would be.
void make_archive(const fs::path& dir, const fs::path& archive, int mb, bool arj) {
  const fs::path src = dir / "members";
  fs::create_directories(src);
  std::mt19937_64 rng(42);
  const int members = 4;
  for (int m = 0; m < members; ++m) {
    std::ofstream out(src / ("PART" + std::to_string(m) + ".BIN"), std::ios::binary);
    std::vector<std::uint64_t> block(1 << 14);
    const std::size_t bytes = static_cast<std::size_t>(mb) * (1 << 20) / members;
    for (std::size_t done = 0; done < bytes; done += block.size() * 8) {
      for (auto& w : block) w = rng();
      out.write(reinterpret_cast<const char*>(block.data()),
                static_cast<std::streamsize>(std::min(block.size() * 8, bytes - done)));
    }
  }
  sh("cd " + quoted(src.string()) + (arj ? " && arj a -y -m0 " : " && zip -q -0 ") +
     quoted(archive.string()) + " PART*.BIN >/dev/null");
  fs::remove_all(src);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Our and our children's (cp's, arj's) processor time: steadier than the
// wall clock on a busy machine, since waiting for the processor is not in it.
double processor_seconds() {
  double sum = 0;
  for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage u{};
    ::getrusage(who, &u);
    for (const timeval& t : {u.ru_utime, u.ru_stime}) {
      sum += static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    }
  }
  return sum;
}

struct Times {
  std::vector<double> wall, processor;
  void time(auto&& work) {
    const double p0 = processor_seconds();
    const auto t0 = std::chrono::steady_clock::now();
    work();
    wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    processor.push_back(processor_seconds() - p0);
  }
  double w() const { return median(wall); }
  double p() const { return median(processor); }
};

}  // namespace

int main() {
  char tmpl[] = "/tmp/pwxbench.XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) return 1;
  const fs::path root = tmpl;
  const fs::path cd = root / "L" / "CDROM", temp = root / "F" / "TEMP1", pcb = root / "C" / "PCB";
  const fs::path other = root / "other";
  for (const fs::path& d : {cd, temp, pcb, other}) fs::create_directories(d);
  std::ofstream(pcb / "LOGO.TXT") << "Downloaded from THE DEMO BBS - 555-0100\r\n";
  std::ofstream(pcb / "AD.TXT") << "THE DEMO BBS\r\nCall us: 555-0100\r\n";
  ::setenv("DOSDRIVE_L", (root / "L").c_str(), 1);
  ::setenv("DOSDRIVE_F", (root / "F").c_str(), 1);
  ::setenv("DOSDRIVE_C", (root / "C").c_str(), 1);
  ::unsetenv("COMSPEC");
  fs::current_path(root);

  stamper::Node node;
  stamper::Run& run = node.run;
  run.mn = "1";
  run.ansiyn = "N";
  run.cfg.md = "L";
  run.cfg.lg = "C:\\PCB\\LOGO.TXT";
  run.cfg.td = "F:\\TEMP";
  run.cfg.ap = "C:\\PCB\\AD.TXT";
  run.cfg.zs = run.cfg.as = run.cfg.ad = "Y";
  run.cfg.cc = run.cfg.gs = "N";
  run.opts = stamper::interpret(run.cfg);

  std::printf("%8s %8s %8s %8s %10s %12s %9s %11s\n", "archive", "", "cp ms", "route ms",
              "route/cp", "(processor)", "prog/cp", "(processor)");
  bool met = true;
  for (const bool arj : {false, true}) {
    for (const int mb : {1, 20, 200}) {
      const std::string name = "B" + std::to_string(mb) + (arj ? ".ARJ" : ".ZIP");
      const fs::path source = cd / name;
      make_archive(root, source, mb, arj);
      const int reps = mb >= 20 ? 7 : 15;
      Times cp, route, programs;
      const auto route_once = [&] {
        const stamper::ListedFile file = stamper::listed_file(run, "L:\\CDROM\\" + name);
        node.reporter.report(stamper::checkext(run, file, node.reporter));
      };
      for (int i = 0; i < reps; ++i) {
        fs::remove(other / name);
        cp.time(
            [&] { sh("cp " + quoted(source.string()) + " " + quoted((other / name).string())); });
        fs::remove(temp / name);
        dos::run_archivers_as_programs(true);
        programs.time(route_once);
        dos::run_archivers_as_programs(false);
        fs::remove(temp / name);
        route.time(route_once);
      }
      // The stamped copy must be what the route is for.
      const std::string lister = arj ? "arj v " : "unzip -l ";
      if (sh(lister + quoted((temp / name).string()) + " | grep -q AD.TXT") != 0) {
        std::printf("the route did not stamp %s\n", name.c_str());
        met = false;
      }
      const double c = cp.w(), r = route.w();
      std::printf("%6d MB %8s %8.1f %8.1f %10.2f %12.2f %9.2f %11.2f\n", mb, arj ? "ARJ" : "ZIP",
                  c * 1e3, r * 1e3, r / c, route.p() / cp.p(), programs.w() / c,
                  programs.p() / cp.p());
      if (mb == 200 && r / c > 1.2) met = false;
      fs::remove(source);
      fs::remove(temp / name);
      fs::remove(other / name);
    }
  }
  {
    // Copy any format on: the list copies every matched file into TEMP.
    const std::string name = "C200.ARJ";
    const fs::path source = cd / name;
    make_archive(root, source, 200, true);
    run.cfg.cc = "Y";
    run.opts = stamper::interpret(run.cfg);
    Times cp, once, twice;
    for (int i = 0; i < 5; ++i) {
      fs::remove(other / name);
      cp.time([&] { sh("cp " + quoted(source.string()) + " " + quoted((other / name).string())); });
      fs::remove(temp / name);
      once.time([&] {
        node.reporter.report(
            stamper::single(run, stamper::listed_file(run, "L:\\CDROM\\" + name), node.reporter));
      });
      fs::remove(temp / name);
      twice.time([&] {
        met = !dos::copy_file("L:\\CDROM\\" + name, "F:\\TEMP1") && met;
        node.reporter.report(
            stamper::checkext(run, stamper::listed_file(run, "L:\\CDROM\\" + name), node.reporter));
      });
    }
    if (sh("arj v " + quoted((temp / name).string()) + " | grep -q AD.TXT") != 0) {
      std::printf("the route did not stamp %s\n", name.c_str());
      met = false;
    }
    const double c = cp.w(), o = once.w();
    std::printf(
        "\n200 MB ARJ, copy any format on: cp %.1f ms; the list's copy stamped %.1f ms,"
        " %.2fx cp (processor %.2fx); COPY then rewrite %.2fx cp (processor %.2fx)\n",
        c * 1e3, o * 1e3, o / c, once.p() / cp.p(), twice.w() / c, twice.p() / cp.p());
    if (o / c > 1.2) met = false;
    fs::remove(source);
    fs::remove(temp / name);
    fs::remove(other / name);
  }
  std::printf("target (each route <= 1.2x cp at 200 MB): %s\n", met ? "met" : "NOT met");
  fs::current_path("/");
  fs::remove_all(root);
  return met ? 0 : 1;
}
