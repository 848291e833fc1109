// DSZ's cost on a transfer: a 50 MB batch of five files sent by
// `DSZ port 1 sz @list` against lrzsz `sz` run directly on the same files,
// each over a fresh pair of linked ptys (socat) to lrzsz `rz` on the far
// end, in interleaved rounds of one run. Prints the ratio of the medians
// (target: at most 1.05). Needs lrzsz and socat.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string adapter = std::string(PINWEX_BIN_DIR) + "/../libexec/pinwex/dsz";

// One transfer: the cable, the caller's rz behind a relay, then `sender`
// with the node's end as its line; seconds until both sides are done.
double transfer(const fs::path& work, const std::string& sender, int round) {
  const fs::path in = work / ("in" + std::to_string(round));
  fs::remove_all(in);
  fs::create_directories(in);
  const std::string a = (work / "com_a").string();
  const std::string b = (work / "com_b").string();
  const std::string script = "cd '" + work.string() +
                             "' && rm -f com_a com_b && "
                             "socat pty,raw,echo=0,link=" +
                             a + " pty,raw,echo=0,link=" + b +
                             " & cable=$!; "
                             "while [ ! -e " +
                             a + " ] || [ ! -e " + b +
                             " ]; do sleep 0.01; done; "
                             "(cd '" +
                             in.string() + "' && exec socat " + b +
                             " EXEC:rz 2>/dev/null) & caller=$!; "
                             "DOSCOM1=" +
                             a + " " + sender + " <" + a + " >" + a +
                             " 2>/dev/null; "
                             "wait $caller; kill $cable; wait $cable 2>/dev/null; exit 0";
  std::ofstream(work / "run.sh") << script << "\n";
  const auto start = std::chrono::steady_clock::now();
  if (std::system(("/bin/sh '" + (work / "run.sh").string() + "'").c_str()) != 0) {
    std::fprintf(stderr, "transfer failed: %s\n", sender.c_str());
  }
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (int k = 1; k <= 5; ++k) {
    const fs::path got = in / ("FILE" + std::to_string(k) + ".BIN");
    if (!fs::exists(got) || fs::file_size(got) != fs::file_size(work / got.filename())) {
      std::fprintf(stderr, "%s: %s did not arrive whole\n", sender.c_str(), got.c_str());
      std::exit(1);
    }
  }
  fs::remove_all(in);
  return s;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const fs::path work =
      fs::temp_directory_path() / ("dsz-bench-" + std::to_string(std::random_device{}()));
  fs::create_directories(work);
  std::mt19937 gen(5);
  std::string list;
  std::string files;
  for (int k = 1; k <= 5; ++k) {
    const fs::path f = work / ("FILE" + std::to_string(k) + ".BIN");
    std::string bytes(10 << 20, '\0');
    for (char& c : bytes) c = static_cast<char>(gen() & 0xFF);
    std::ofstream(f, std::ios::binary) << bytes;
    list += f.string() + "\r\n";
    files += " " + f.string();
  }
  std::ofstream(work / "PINWEX.LST", std::ios::binary) << list;

  std::vector<double> direct, dsz;
  for (int r = 0; r < rounds; ++r) {
    direct.push_back(transfer(work, "sz" + files, r));
    dsz.push_back(transfer(work, adapter + " port 1 sz @" + (work / "PINWEX.LST").string(), r));
  }
  fs::remove_all(work);
  const double ratio = median(dsz) / median(direct);
  std::printf("50 MB batch of 5 files, ZMODEM over linked ptys, %d rounds\n", rounds);
  std::printf("  lrzsz sz directly      %.2f s (median)\n", median(direct));
  std::printf("  DSZ port 1 sz @list    %.2f s (median)\n", median(dsz));
  std::printf("  DSZ / sz               %.3fx (target <= 1.05x)\n", ratio);
  return ratio <= 1.05 ? 0 : 2;
}
