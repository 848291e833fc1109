// Eight nodes at once on one CD-ROM drive and one shared caller log, each
// with a 1,000-line download list that mixes every route.
#include <gtest/gtest.h>

#include <thread>

#include "tests/support/node.hpp"

namespace {

using testsupport::make_dirs;
using testsupport::NodeFolder;
using testsupport::read_file;
using testsupport::tool;
using testsupport::write_file;

// Each of the eight runs gets node number n+1, its own home folder and its own F:\TEMPn folder.
constexpr int nodes = 8;
// Routes repeat every ten lines, so each node lists 100 ZIP, 100 ARJ and 100 GIF files, 300 CD
// text files and 300 hard-disk files.
constexpr int lines_per_node = 1000;

// Zero-pads to three digits, e.g. num(7) gives "007"; values here stay within 0..999, so the
// 8-byte buffer is never short.
std::string num(int i) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%03d", i);
  return buf;
}

// The routes, by line number: what is listed and where its copy must be.
enum class Route { zip, arj, gif, cd_text, hard_disk };

Route route_of(int line) {
  switch (line % 10) {
    case 0:
      return Route::zip;
    case 1:
      return Route::arj;
    case 2:
      return Route::gif;
    case 3:
    case 4:
    case 5:
      return Route::cd_text;
    default:
      return Route::hard_disk;
  }
}

std::string name_of(int line) {
  const std::string n = num(line / 10);
  switch (route_of(line)) {
    case Route::zip:
      return "Z" + n + ".ZIP";
    case Route::arj:
      return "A" + n + ".ARJ";
    case Route::gif:
      return "G" + n + ".GIF";
    case Route::cd_text:
      return "T" + num(line) + ".TXT";
    case Route::hard_disk:
      return "H" + num(line) + ".TXT";
  }
  return {};
}

// The ZIP comment: the bytes after the end record's fixed 22.
std::string zip_comment(const std::string& zip) {
  // The last end-of-central-directory signature is taken; its fixed part is 22 bytes, and whatever
  // follows is the archive comment.
  const std::size_t eocd = zip.rfind(std::string("PK\x05\x06", 4));
  if (eocd == std::string::npos || eocd + 22 > zip.size()) return "<no end record>";
  return zip.substr(eocd + 22);
}

// Reads the total-entries field at offsets 10 and 11 of the end record, low byte first; bytes 02
// 00 give 2.
int zip_entries(const std::string& zip) {
  const std::size_t eocd = zip.rfind(std::string("PK\x05\x06", 4));
  if (eocd == std::string::npos) return -1;
  return static_cast<unsigned char>(zip[eocd + 10]) | static_cast<unsigned char>(zip[eocd + 11])
                                                          << 8;
}

TEST(Load, EightNodesShareOneCdAndOneCallerLog) {
  NodeFolder node;
  const std::string c = node.drive('C');
  const std::string l = node.drive('L');
  const std::string f = node.drive('F');
  make_dirs(c + "/PCB");
  make_dirs(l + "/CD");
  const std::string logo = "Downloaded from Load BBS\r\n";
  write_file(c + "/PCB/LOGO.TXT", logo);
  write_file(c + "/PCB/AD.TXT", "Load BBS ad\r\n");
  // A comment extension: introducer 0x21, label 0xFE, one 8-byte sub-block and the zero
  // terminator, 12 bytes in all.
  const std::string gifcom = std::string("\x21\xfe\x08LOAD BBS\x00", 12);
  write_file(c + "/PCB/GIFCOM.EXT", gifcom);
  // CALLER starts empty, so its final size counts only this run's records.
  write_file(c + "/PCB/CALLER", "");

  // The CD: one archive or picture per name, made by the real tools.
  const std::string work = node.root() / "work";
  make_dirs(work);
  write_file(work + "/DOC.TXT", "documentation\n");
  // One source of each kind is built by the real tools; every CD copy of that kind is identical to
  // it.
  ASSERT_EQ(tool({"/usr/bin/zip", "-q", "-j", work + "/ONE.ZIP", work + "/DOC.TXT"}).exit_code, 0);
  ASSERT_EQ(tool({"/usr/bin/arj", "a", "-y", "-e", work + "/ONE.ARJ", work + "/DOC.TXT"}).exit_code,
            0);
  ASSERT_EQ(tool({"/usr/bin/convert", "-size", "32x24", "gradient:red-blue", work + "/ONE.GIF"})
                .exit_code,
            0);
  const std::string zip = read_file(work + "/ONE.ZIP");
  const std::string arj = read_file(work + "/ONE.ARJ");
  const std::string gif = read_file(work + "/ONE.GIF");
  // The GIF check below splices the comment in before this trailer byte.
  ASSERT_EQ(gif.back(), ';');
  // Hard-disk lines get no file; their C:\DL path is expected back in the list unchanged.
  for (int i = 0; i < lines_per_node; ++i) {
    switch (route_of(i)) {
      case Route::zip:
        write_file(l + "/CD/" + name_of(i), zip);
        break;
      case Route::arj:
        write_file(l + "/CD/" + name_of(i), arj);
        break;
      case Route::gif:
        write_file(l + "/CD/" + name_of(i), gif);
        break;
      case Route::cd_text:
        write_file(l + "/CD/" + name_of(i), "text " + name_of(i));
        break;
      case Route::hard_disk:
        break;
    }
  }

  // Single-node rule ("N"): every node appends to the one CALLER file.
  auto cfg = NodeFolder::default_lines();
  cfg[2] = "C:\\PCB\\LOGO.TXT";
  cfg[4] = "C:\\PCB\\CALLER";
  cfg[5] = "N";
  cfg[10] = "N";
  std::string cfg_bytes;
  // Configuration lines end in CR LF, like every list written here.
  for (const auto& line : cfg) cfg_bytes += line + "\r\n";

  std::vector<std::string> homes, expected(nodes);
  for (int n = 1; n <= nodes; ++n) {
    const std::string home = node.root() / ("node" + std::to_string(n));
    make_dirs(home);
    make_dirs(f + "/TEMP" + std::to_string(n));
    write_file(home + "/PINWEX.CFG", cfg_bytes);
    std::string list;
    for (int i = 0; i < lines_per_node; ++i) {
      // Each node walks the list from its own starting point.
      const int line = (i + n * 97) % lines_per_node;
      const std::string name = name_of(line);
      const Route r = route_of(line);
      const std::string path = r == Route::hard_disk ? "C:\\DL\\" + name : "L:\\CD\\" + name;
      list += path + "\r\n";
      const bool stamped = r == Route::zip || r == Route::arj || r == Route::gif;
      expected[static_cast<std::size_t>(n - 1)] +=
          (stamped ? "F:\\TEMP" + std::to_string(n) + "\\" + name : path) + "\r\n";
    }
    write_file(home + "/PCBDSZ.LST", list);
    homes.push_back(home);
  }

  std::vector<testsupport::Result> results(nodes);
  std::vector<std::thread> runs;
  for (int n = 0; n < nodes; ++n) {
    // n is captured by value, and each thread writes only its own slot of results; homes is filled
    // before any thread starts.
    runs.emplace_back([&, n] {
      testsupport::Process p;
      p.argv = {testsupport::program("pinwex"), "PINWEX.CFG", std::to_string(n + 1), "@", "3"};
      p.cwd = homes[static_cast<std::size_t>(n)];
      p.env = node.env();
      // COMSPEC is both dropped from the copied environment and listed as unset.
      p.env.erase("COMSPEC");
      p.unset.push_back("COMSPEC");
      results[static_cast<std::size_t>(n)] = testsupport::run(p);
    });
  }
  // Every run must finish before any file is checked.
  for (auto& t : runs) t.join();

  for (int n = 1; n <= nodes; ++n) {
    const auto i = static_cast<std::size_t>(n - 1);
    SCOPED_TRACE("node " + std::to_string(n));
    EXPECT_EQ(results[i].exit_code, 0) << results[i].out;
    EXPECT_EQ(read_file(homes[i] + "/pinwex.lst"), expected[i]);
    const std::string temp = f + "/TEMP" + std::to_string(n) + "/";
    for (int line = 0; line < lines_per_node; ++line) {
      const std::string name = name_of(line);
      switch (route_of(line)) {
        case Route::zip: {
          const std::string z = read_file(temp + name);
          EXPECT_EQ(zip_comment(z), logo) << name;
          EXPECT_EQ(zip_entries(z), 2) << name;
          // The first 30 bytes are the fixed part of the first local file header, which must match
          // the tool-built archive.
          EXPECT_EQ(z.compare(0, 30, zip, 0, 30), 0) << name;
          break;
        }
        case Route::arj: {
          const std::string a = read_file(temp + name);
          EXPECT_NE(a.find("Downloaded from Load BBS"), std::string::npos) << name;
          EXPECT_NE(a.find("AD.TXT"), std::string::npos) << name;
          break;
        }
        case Route::gif: {
          const std::string g = read_file(temp + name);
          // Expected picture: the original without its trailer, then the comment block, then the
          // trailer.
          EXPECT_EQ(g, gif.substr(0, gif.size() - 1) + gifcom + ";") << name;
          break;
        }
        case Route::cd_text:
        case Route::hard_disk:
          // Files that are not stamped must leave no copy in TEMP.
          EXPECT_FALSE(testsupport::file_exists(temp + name)) << name;
          break;
      }
    }
    // A sample checked by the real tools.
    EXPECT_EQ(tool({"/usr/bin/unzip", "-tq", temp + name_of(0)}).exit_code, 0);
    EXPECT_EQ(tool({"/usr/bin/arj", "t", temp + name_of(1)}).exit_code, 0);
  }

  // Two records per node, every one whole.
  const std::string log = read_file(c + "/PCB/CALLER");
  // 8 nodes × 2 records × 64 bytes gives 1024; a record written partly over another would break
  // the 64-byte steps below.
  ASSERT_EQ(log.size(), static_cast<std::size_t>(nodes * 2 * 64));
  int totals = 0, times = 0;
  for (std::size_t at = 0; at < log.size(); at += 64) {
    const std::string rec = log.substr(at, 64);
    // Each record's last two bytes, at offsets 62 and 63, must be CR LF.
    EXPECT_EQ(rec.substr(62), "\r\n");
    // rfind with position 0 tests only for a prefix.
    if (rec.rfind("      Pinwex: Total Files Processed - 1000 ", 0) == 0) ++totals;
    if (rec.rfind("      Pinwex: Total Elapsed Time - ", 0) == 0) ++times;
  }
  // Each node must add exactly one total record and one elapsed-time record.
  EXPECT_EQ(totals, nodes);
  EXPECT_EQ(times, nodes);
}

}  // namespace
