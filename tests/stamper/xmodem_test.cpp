// XModem mode: the DSZ command built from the settings and the protocol
// letter, as the interpreter and as DSZ itself receive it, and the runs
// in which there is nothing to send.
#include "stamper/xmodem.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <future>

#include "stamper/caller_log.hpp"
#include "stamper/node.hpp"
#include "tests/support/node.hpp"
#include "tests/support/table.hpp"

namespace {

using testsupport::file_exists;
using testsupport::for_each_row;
using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

constexpr const char* fixed_dszi = "handshake both pB4096 estimate 0 SPEED";

TEST(DszCommand, TextIsTheOldCommandLine) {
  struct Case {
    const char* what;
    std::string com, speed, dszi, prt;
    std::string expected;
  };
  const std::string file = "C:\\DL\\FILE.ZIP";
  const Case cases[] = {
      {"the example", "2", "2400", fixed_dszi, "O",
       "DSZ port 2 handshake both pB4096 estimate 0 2400 sx -k C:\\DL\\FILE.ZIP"},
      {"no letter", "2", "2400", fixed_dszi, "",
       "DSZ port 2 handshake both pB4096 estimate 0 2400 sx C:\\DL\\FILE.ZIP"},
      {"X", "1", "9600", fixed_dszi, "X",
       "DSZ port 1 handshake both pB4096 estimate 0 9600 sx C:\\DL\\FILE.ZIP"},
      {"lower-case o", "2", "2400", fixed_dszi, "o",
       "DSZ port 2 handshake both pB4096 estimate 0 2400 sx C:\\DL\\FILE.ZIP"},
      {"F", "2", "2400", fixed_dszi, "F",
       "DSZ port 2 handshake both pB4096 estimate 0 2400 sx -k -g C:\\DL\\FILE.ZIP"},
      {"OF", "2", "2400", fixed_dszi, "OF",
       "DSZ port 2 handshake both pB4096 estimate 0 2400 sx -k -k -g C:\\DL\\FILE.ZIP"},
      {"letter with a blank", "2", "2400", fixed_dszi, "O ",
       "DSZ port 2 handshake both pB4096 estimate 0 2400 sx -k C:\\DL\\FILE.ZIP"},
      {"no SPEED", "2", "2400", "handshake both pB4096", "O",
       "DSZ port 2 handshake both pB4096 sx -k C:\\DL\\FILE.ZIP"},
      {"SPEED twice", "2", "2400", "estimate 0 SPEED speed SPEED", "O",
       "DSZ port 2 estimate 0 2400 speed SPEED sx -k C:\\DL\\FILE.ZIP"},
      {"SPEED inside a word", "2", "14400", "pB4096 xSPEEDy SPEED", "",
       "DSZ port 2 pB4096 x14400y SPEED sx C:\\DL\\FILE.ZIP"},
      {"line end and blanks", "2", "2400", std::string(fixed_dszi) + "  \t\n", "",
       "DSZ port 2 handshake both pB4096 estimate 0 2400 sx C:\\DL\\FILE.ZIP"},
      {"no options", "2", "2400", "", "O", "DSZ port 2 sx -k C:\\DL\\FILE.ZIP"},
  };
  for_each_row(cases, [&](const Case& c) {
    EXPECT_EQ(stamper::dsz_command(c.com, c.speed, c.dszi, c.prt, file).text(), c.expected)
        << c.what;
  });
}

TEST(DszCommand, ValuesStayOneWordEach) {
  // Whatever the speed, the port or the path hold, they cannot add a word,
  // a redirection or a command.
  const auto cmd =
      stamper::dsz_command("2 & x", "2400 >out", fixed_dszi, "O", "C:\\DL\\A B;rm.ZIP");
  using Type = dos::Command::Word::Type;
  const auto& w = cmd.words();
  ASSERT_EQ(w.size(), 11u);
  EXPECT_EQ(w[1].text, "2 & x");
  EXPECT_EQ(w[7].text, "2400 >out");
  // Handed over as listed, for DSZ to map and to name in DSZLOG.
  EXPECT_EQ(w[10].type, Type::value);
  EXPECT_EQ(w[10].text, "C:\\DL\\A B;rm.ZIP");
  EXPECT_FALSE(cmd.input());
  EXPECT_FALSE(cmd.output());
}

// Records the commands instead of running them.
class Recorder : public dos::CommandRunner {
 public:
  host::Failure run(const dos::Command& command, int time_limit_s) override {
    texts.push_back(command.text());
    limits.push_back(time_limit_s);
    return {};
  }
  std::vector<std::string> texts;
  std::vector<int> limits;
};

// Runs xmodem() in a fresh current folder, as the node's folder.
class XmodemInFolder : public ::testing::Test {
 protected:
  XmodemInFolder() {
    char buf[4096];
    old_cwd = ::getcwd(buf, sizeof buf) ? buf : "/";
    EXPECT_EQ(::chdir(dir.path().c_str()), 0);
    write_file(dir / "CALLER", "");
    run.cfg.cl = dir / "CALLER";
    run.cfg.dszi = std::string(fixed_dszi) + "\n";
    run.com = "2";
    run.speed = "2400";
    run.prt = "O";
    run.runner = &recorder;
  }
  ~XmodemInFolder() override { EXPECT_EQ(::chdir(old_cwd.c_str()), 0); }
  int xmodem(std::string& out) {
    testing::internal::CaptureStdout();
    run.opts = stamper::interpret(run.cfg);
    const int code = stamper::xmodem(run, node.reporter);
    out = testing::internal::GetCapturedStdout();
    return code;
  }
  TempDir dir;
  std::string old_cwd;
  Recorder recorder;
  stamper::Node node;
  stamper::Run& run = node.run;
};

TEST_F(XmodemInFolder, RunsTheFirstEntryWithNoTimeLimit) {
  write_file(dir / "PINWEX.LST", "C:\\DL\\FIRST.ZIP  \r\nC:\\DL\\SECOND.ZIP\r\n");
  std::string out;
  EXPECT_EQ(xmodem(out), 0);
  EXPECT_EQ(out, "PINWEX: XModem Mode\n");
  EXPECT_EQ(recorder.texts,
            std::vector<std::string>{"DSZ port 2 handshake both pB4096 estimate 0 2400 sx -k "
                                     "C:\\DL\\FIRST.ZIP"});
  EXPECT_EQ(recorder.limits, std::vector<int>{0});
  // The setting stays as loaded: the speed goes into the command only.
  EXPECT_EQ(run.cfg.dszi, std::string(fixed_dszi) + "\n");
  EXPECT_EQ(read_file(dir / "CALLER"), "");
}

TEST_F(XmodemInFolder, NothingToSendEndsTheRunWithoutDsz) {
  struct Case {
    const char* what;
    const char* list;  // nullptr: no PINWEX.LST at all
    const char* message;
  };
  const Case cases[] = {
      {"no list", nullptr, "Error opening PINWEX.LST...Terminating\n"},
      {"empty list", "", "PINWEX.LST names no file...Terminating\n"},
      {"blank first line", " \r\nC:\\DL\\LATER.ZIP\r\n",
       "PINWEX.LST names no file...Terminating\n"},
  };
  for_each_row(cases, [&](const Case& c) {
    ::unlink((dir / "PINWEX.LST").c_str());
    if (c.list) write_file(dir / "PINWEX.LST", c.list);
    write_file(dir / "CALLER", "");
    std::string out;
    EXPECT_EQ(xmodem(out), 1) << c.what;
    EXPECT_EQ(out, c.message) << c.what;
    EXPECT_EQ(read_file(dir / "CALLER"),
              stamper::caller_record(stamper::LogCode::creating_pinwex_list, 0, 0))
        << c.what;
  });
  EXPECT_TRUE(recorder.texts.empty());
}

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
    auto lines = testsupport::Node::default_lines();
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
  testsupport::Node node;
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
