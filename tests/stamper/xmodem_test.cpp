// XModem mode: the DSZ command built from the settings and the protocol
// letter, and the runs in which there is nothing to send. What the
// interpreter and DSZ itself receive from the built pinwex is in
// xmodem_e2e_test.cpp.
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

// In the option text, dsz_command replaces the word SPEED with the caller's speed.
constexpr const char* fixed_dszi = "handshake both pB4096 estimate 0 SPEED";

// Each case gives dsz_command a port, speed, option text and protocol letter, and compares the
// resulting text. Only the first SPEED, matched case-sensitively and even inside a word, is
// replaced. O and F each add -k, F also adds -g, X and lower-case o add nothing, and blanks and
// line ends after the options are dropped.
TEST(DszCommand, TextIsTheOldCommandLine) {
  struct Case {
    const char* what;
    std::string com, speed, dszi, prt;
    std::string expected;
  };
  const std::string file = "C:\\DL\\FILE.ZIP";
  // A traced example: "OF" adds -k for O, then -k -g for F, giving "sx -k -k -g" before the file.
  // The text "estimate 0 SPEED speed SPEED" becomes "estimate 0 2400 speed SPEED".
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
  // Blanks, "&", ">" and ";" in the values leave the count at 11 words; the port is word 1, the
  // speed word 7 and the path word 10.
  ASSERT_EQ(w.size(), 11u);
  EXPECT_EQ(w[1].text, "2 & x");
  EXPECT_EQ(w[7].text, "2400 >out");
  // Handed over as listed, for DSZ to map and to name in DSZLOG.
  EXPECT_EQ(w[10].type, Type::value);
  EXPECT_EQ(w[10].text, "C:\\DL\\A B;rm.ZIP");
  // Neither the speed nor the path text creates an input or output redirection.
  EXPECT_FALSE(cmd.input());
  EXPECT_FALSE(cmd.output());
}

// Records the commands instead of running them.
class Recorder : public dos::CommandRunner {
 public:
  // Stores each command's text and time limit and returns an empty Failure for every command, so
  // no DSZ process starts.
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
  // Points the run at an empty CALLER log in the temporary folder. It gives the run an option text
  // ending in a line end, port 2, speed 2400 and letter O, and routes all commands through the
  // recorder.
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
  // Interprets cfg again on each call and captures stdout only around xmodem, so out holds exactly
  // what that call printed.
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

// Only the first list entry is sent, with its trailing blanks removed, and with time limit 0.
// CALLER stays empty when the command succeeds.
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

// A missing list, an empty list, or a blank first line each end with code 1 and a message. Each
// also writes exactly one creating_pinwex_list record to CALLER, and across all cases no command
// reaches the recorder.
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
    // CALLER is emptied so each case sees only its own record.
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

}  // namespace
