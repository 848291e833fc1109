// XModem mode run by the built pinwex: the DSZ command line as the
// interpreter and as DSZ itself (a recording one, first on PATH) receive
// it, and a list that cannot be written.
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/command.hpp"
#include "stamper/caller_log.hpp"
#include "tests/support/node.hpp"

namespace {

using testsupport::file_exists;
using testsupport::read_file;
using testsupport::write_file;

constexpr const char* fixed_dszi = "handshake both pB4096 estimate 0 SPEED";

// A DSZ of the sysop's own, first on PATH: it writes the words it got,
// one a line, to $DSZ_ARGS, and fails, which must not matter.
constexpr const char* recording_dsz =
    "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$DSZ_ARGS\"\nexit 3\n";

struct XmodemCase {
  const char* what;
  std::string dszi;
  std::vector<std::string> extra;  // arguments 5 and 6
  std::string file;                // argument 3
  std::string old_list;            // PINWEX.LST before the run
  std::string expected;            // the command line
};

struct XmodemNode {
  explicit XmodemNode(const XmodemCase& c) {
    c_dir = node.drive('C');
    l_dir = node.drive('L');
    f_dir = node.drive('F');
    bin = node.root() / "bin";
    testsupport::make_dirs(bin);
    testsupport::make_dirs(c_dir + "/DL");
    testsupport::make_dirs(c_dir + "/PCB");
    testsupport::make_dirs(l_dir + "/CDROM");
    testsupport::make_dirs(f_dir + "/TEMP2");
    write_file(c_dir + "/DL/FILE.ZIP", "zip");
    write_file(c_dir + "/PCB/CALLER", "");
    write_file(l_dir + "/CDROM/DATA.BIN", "data from the CD");
    write_file(bin + "/DSZ", recording_dsz);
    ::chmod((bin + "/DSZ").c_str(), 0755);
    node.graphics_flag('N');
    auto lines = testsupport::NodeFolder::default_lines();
    lines[10] = "Y";  // copy any format from the CD
    lines[14] = c.dszi;
    cfg = node.config(lines);
    if (!c.old_list.empty()) write_file(node.home() + "/PINWEX.LST", c.old_list);
    node.env()["PATH"] = bin + ":" + std::string(std::getenv("PATH"));
    node.env()["DSZ_ARGS"] = node.root() / "dsz_args";
  }
  testsupport::Result run(const XmodemCase& c) {
    std::vector<std::string> args{cfg, "2", c.file, "2"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    return node.pinwex(args);
  }
  testsupport::NodeFolder node;
  std::string c_dir, l_dir, f_dir, bin, cfg;
};

std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < s.size()) {
    const std::size_t nl = s.find('\n', at);
    out.push_back(s.substr(at, nl - at));
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  return out;
}

TEST(XmodemRun, DszOnPathGetsTheCommandsWords) {
  const std::string zip = "C:\\DL\\FILE.ZIP";
  const XmodemCase cases[] = {
      {"the example",
       fixed_dszi,
       {"2400", "O"},
       zip,
       "",
       "DSZ port 2 handshake both pB4096 estimate 0 2400 sx -k C:\\DL\\FILE.ZIP"},
      {"no letter",
       fixed_dszi,
       {"2400"},
       zip,
       "",
       "DSZ port 2 handshake both pB4096 estimate 0 2400 sx C:\\DL\\FILE.ZIP"},
      {"X",
       fixed_dszi,
       {"9600", "X"},
       zip,
       "",
       "DSZ port 2 handshake both pB4096 estimate 0 9600 sx C:\\DL\\FILE.ZIP"},
      {"o",
       fixed_dszi,
       {"2400", "o"},
       zip,
       "",
       "DSZ port 2 handshake both pB4096 estimate 0 2400 sx C:\\DL\\FILE.ZIP"},
      {"F",
       fixed_dszi,
       {"2400", "F"},
       zip,
       "",
       "DSZ port 2 handshake both pB4096 estimate 0 2400 sx -k -g C:\\DL\\FILE.ZIP"},
      {"OF",
       fixed_dszi,
       {"2400", "OF"},
       zip,
       "",
       "DSZ port 2 handshake both pB4096 estimate 0 2400 sx -k -k -g C:\\DL\\FILE.ZIP"},
      {"no SPEED",
       "handshake both",
       {"2400", "O"},
       zip,
       "",
       "DSZ port 2 handshake both sx -k C:\\DL\\FILE.ZIP"},
      {"SPEED twice",
       "estimate 0 SPEED SPEED",
       {"19200", "O"},
       zip,
       "",
       "DSZ port 2 estimate 0 19200 SPEED sx -k C:\\DL\\FILE.ZIP"},
      {"the TEMP copy",
       fixed_dszi,
       {"2400", "O"},
       "L:\\CDROM\\DATA.BIN",
       "",
       "DSZ port 2 handshake both pB4096 estimate 0 2400 sx -k F:\\TEMP2\\DATA.BIN"},
      {"an old PINWEX.LST",
       fixed_dszi,
       {"2400", "O"},
       zip,
       "C:\\DL\\OLD.ZIP\r\nC:\\DL\\OLDER.ZIP\r\n",
       "DSZ port 2 handshake both pB4096 estimate 0 2400 sx -k C:\\DL\\OLD.ZIP"},
  };
  std::vector<std::unique_ptr<XmodemNode>> nodes;
  std::vector<std::future<testsupport::Result>> runs;
  // Every node's files are written before any run starts: a program
  // started while another thread still holds a fake DSZ open for writing
  // would inherit that descriptor, and the fake could not then be run.
  for (const XmodemCase& c : cases) nodes.push_back(std::make_unique<XmodemNode>(c));
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    runs.push_back(
        std::async(std::launch::async, [&n = *nodes[k], &c = cases[k]] { return n.run(c); }));
  }
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const XmodemCase& c = cases[k];
    XmodemNode& n = *nodes[k];
    const auto r = runs[k].get();
    EXPECT_EQ(r.exit_code, 0) << c.what << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find("PINWEX: XModem Mode\n"), std::string::npos) << c.what << r.out;
    // DSZ gets the words of the command line, the file as listed: DSZ
    // maps it itself and names it so in DSZLOG.
    std::vector<std::string> expected = dos::split_words(c.expected);
    expected.erase(expected.begin());
    EXPECT_EQ(lines_of(read_file(n.node.root() / "dsz_args")), expected) << c.what;
    // The elapsed time is logged before the transfer starts, and only it.
    EXPECT_EQ(read_file(n.c_dir + "/PCB/CALLER").size(), 64u) << c.what;
    if (c.file[0] == 'L') {
      // The copy DSZ was sent is the one made in the TEMP folder.
      EXPECT_EQ(read_file(n.f_dir + "/TEMP2/DATA.BIN"), "data from the CD");
    }
  }
}

TEST(XmodemRun, InterpreterGetsTheCommandLine) {
  const XmodemCase c{"the example", fixed_dszi, {"2400", "O"}, "C:\\DL\\FILE.ZIP", "", ""};
  XmodemNode n(c);
  // COMSPEC gets "/C" and the line, as on DOS.
  const std::string comspec = n.bin + "/command.com";
  write_file(comspec, recording_dsz);
  ::chmod(comspec.c_str(), 0755);
  const auto r = n.node.pinwex({n.cfg, "2", c.file, "2", "2400", "O"}, {{"COMSPEC", comspec}});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(lines_of(read_file(n.node.root() / "dsz_args")),
            (std::vector<std::string>{
                "/C", "DSZ port 2 handshake both pB4096 estimate 0 2400 sx -k C:\\DL\\FILE.ZIP"}));
}

TEST(XmodemRun, UnreadableListEndsTheRunWithCodeFive) {
  const XmodemCase c{"no list", fixed_dszi, {"2400", "O"}, "C:\\DL\\FILE.ZIP", "", ""};
  XmodemNode n(c);
  // A folder in its place: the file can be neither appended to nor read.
  testsupport::make_dirs(n.node.home() + "/PINWEX.LST");
  const auto r = n.run(c);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("Error opening PINWEX.LST...Terminating\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("XModem Mode"), std::string::npos) << r.out;
  EXPECT_FALSE(file_exists(n.node.root() / "dsz_args"));
  const std::string log = read_file(n.c_dir + "/PCB/CALLER");
  ASSERT_EQ(log.size(), 3u * 64) << log;
  EXPECT_EQ(log.substr(0, 64), stamper::caller_record(stamper::LogCode::writing_pinwex_list, 0, 0));
  EXPECT_EQ(log.substr(64, 35), "      Pinwex: Total Elapsed Time - ");
  EXPECT_EQ(log.substr(128, 64),
            stamper::caller_record(stamper::LogCode::creating_pinwex_list, 0, 0));
}

}  // namespace
