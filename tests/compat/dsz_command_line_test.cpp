// DSZ's command line as node batch files write it, read one case a line;
// the lrzsz command each request becomes; DSZLOG's line layout; list files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "compat/dsz/command_line.hpp"
#include "compat/dsz/dszlog.hpp"
#include "compat/dsz/lrzsz_run.hpp"
#include "compat/dsz/send_list.hpp"
#include "tests/support/drive_map.hpp"
#include "tests/support/node.hpp"
#include "tests/support/table.hpp"

namespace {

using dsz::Direction;
using dsz::Protocol;
using testsupport::for_each_row;

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < line.size()) {
    const std::size_t end = line.find(' ', i);
    if (end != i) out.push_back(line.substr(i, end - i));
    if (end == std::string::npos) break;
    i = end + 1;
  }
  return out;
}

TEST(DszCommandLine, NodeBatchFileForms) {
  struct Case {
    const char* line;
    int port;
    long speed;  // 0: none given
    Direction direction;
    Protocol protocol;
    bool one_k;
    bool restrict;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"port 1 handshake both sz @PINWEX.LST",
       1,
       0,
       Direction::send,
       Protocol::zmodem,
       false,
       false,
       {"@PINWEX.LST"}},
      {"port 2 handshake both pB4096 estimate 0 38400 sx -k -g F:\\TEMP2\\A.ZIP",
       2,
       38400,
       Direction::send,
       Protocol::xmodem,
       true,
       false,
       {"F:\\TEMP2\\A.ZIP"}},
      {"PORT 2 HA CTS SB A.ZIP B.ARJ",
       2,
       0,
       Direction::send,
       Protocol::ymodem,
       false,
       false,
       {"A.ZIP", "B.ARJ"}},
      {"con d speed 19200 port com2 sz -m x",
       2,
       19200,
       Direction::send,
       Protocol::zmodem,
       false,
       false,
       {"x"}},
      {"portx 2f8,3 sz x", 2, 0, Direction::send, Protocol::zmodem, false, false, {"x"}},
      {"portx 0x3F8,4 sz x", 1, 0, Direction::send, Protocol::zmodem, false, false, {"x"}},
      {"sz x", 1, 0, Direction::send, Protocol::zmodem, false, false, {"x"}},
      {"2400 port 3 z pb8192 restrict rz",
       3,
       2400,
       Direction::receive,
       Protocol::zmodem,
       false,
       true,
       {}},
      {"port 1 rb C:\\UPLOAD",
       1,
       0,
       Direction::receive,
       Protocol::ymodem,
       false,
       false,
       {"C:\\UPLOAD"}},
      {"port 1 rx -k NEW.ZIP",
       1,
       0,
       Direction::receive,
       Protocol::xmodem,
       true,
       false,
       {"NEW.ZIP"}},
  };
  for_each_row(cases, [&](const Case& c) {
    const dsz::Parsed p = dsz::parse_command_line(words(c.line));
    ASSERT_TRUE(p.request) << c.line << ": " << p.error;
    const dsz::Request& r = *p.request;
    EXPECT_EQ(r.kind, dsz::Request::Kind::transfer) << c.line;
    EXPECT_EQ(r.port, c.port) << c.line;
    EXPECT_EQ(r.speed_bps.value_or(0), c.speed) << c.line;
    EXPECT_EQ(r.direction, c.direction) << c.line;
    EXPECT_EQ(r.protocol, c.protocol) << c.line;
    EXPECT_EQ(r.one_k, c.one_k) << c.line;
    EXPECT_EQ(r.restrict, c.restrict) << c.line;
    EXPECT_EQ(r.names, c.names) << c.line;
  });
}

TEST(DszCommandLine, Refusals) {
  const char* cases[] = {
      "",                       // no command
      "port 1 handshake both",  // no command
      "port x sz a",            // not a port
      "port",                   // port without a number
      "portx 3e8,4 sz a",       // no COM port there
      "speed fast sz a",        // not a speed
      "estimate 0",             // estimate needs two
      "port 1 sz",              // nothing to send
      "port 1 sx -k",           // nothing to send
      "port 1 rx",              // rx names its file
      "port 1 rx a b",          // one file only
      "port 1 rz a b",          // one folder only
  };
  for (const char* c : cases) {
    const dsz::Parsed p = dsz::parse_command_line(words(c));
    EXPECT_FALSE(p.request) << c;
    EXPECT_FALSE(p.error.empty()) << c;
  }
}

TEST(DszCommandLine, HelpAndVersion) {
  EXPECT_EQ(dsz::parse_command_line({"--help"}).request->kind, dsz::Request::Kind::help);
  EXPECT_EQ(dsz::parse_command_line({"port", "1", "--version"}).request->kind,
            dsz::Request::Kind::version);
  for (const std::string& args : {std::string("--help"), std::string("--version")}) {
    testsupport::Process p;
    p.argv = {testsupport::adapter("dsz"), args};
    const auto r = testsupport::run(p);
    EXPECT_EQ(r.exit_code, 0) << args;
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_NE(r.out.find(args == "--help" ? "Usage: DSZ" : "DSZ for Linux"), std::string::npos)
        << r.out;
  }
}

TEST(DszCommandLine, LrzszCommandPerRequest) {
  struct Case {
    const char* line;
    std::vector<std::string> paths;
    std::vector<std::string> argv;
  };
  const Case cases[] = {
      {"sz x", {"/a", "/b"}, {"sz", "-vv", "-b", "--", "/a", "/b"}},
      // YMODEM batch in 1K blocks, as DSZ sent it.
      {"sb x", {"/a"}, {"sb", "-vv", "-b", "-k", "--", "/a"}},
      {"sx x", {"/a"}, {"sx", "-vv", "-b", "--", "/a"}},
      {"sx -k -g x", {"/a"}, {"sx", "-vv", "-b", "-k", "--", "/a"}},
      // Every receive in lrzsz's restricted mode, `restrict` or not.
      {"rz", {}, {"rz", "-vvv", "-R"}},
      {"restrict rb", {}, {"rb", "-vvv", "-R"}},
      {"rx F", {"F"}, {"rx", "-vvv", "-c", "-R", "--", "F"}},
  };
  for_each_row(cases, [&](const Case& c) {
    const auto p = dsz::parse_command_line(words(c.line));
    ASSERT_TRUE(p.request) << c.line;
    EXPECT_EQ(dsz::lrzsz_arguments(*p.request, c.paths), c.argv) << c.line;
  });
}

TEST(DszLog, LineLayout) {
  struct Case {
    dsz::LogEntry entry;
    const char* line;
  };
  const Case cases[] = {
      // The line as BBS readers expect it.
      {{'z', 46532, 38400, 3324, 0, 0, 1024, "MPT110.ZIP"},
       "z  46532 38400 bps 3324 cps   0 errors     0 1024 MPT110.ZIP -1\r\n"},
      {{'b', 5000, 2400, 228, 3, 0, 1024, "F:\\TEMP1\\UTIL.ZIP"},
       "b   5000  2400 bps  228 cps   3 errors     0 1024 F:\\TEMP1\\UTIL.ZIP -1\r\n"},
      {{'e', 0, 0, 0, 0, 0, 128, "C:\\DL\\GONE.TXT"},
       "e      0     0 bps    0 cps   0 errors     0  128 C:\\DL\\GONE.TXT -1\r\n"},
      // Wider values push the fields right; none is cut.
      {{'L', 52428800, 115200, 1234567, 1000, 0, 1024, "BIG"},
       "L 52428800 115200 bps 1234567 cps 1000 errors     0 1024 BIG -1\r\n"},
      // A received name with blanks or line ends stays one field on one line.
      {{'Z', 10, 2400, 1, 0, 0, 1024, "my file\r\nz 1 2 bps"},
       "Z     10  2400 bps    1 cps   0 errors     0 1024 my_file__z_1_2_bps -1\r\n"},
      // C1 controls, in UTF-8 or (from a caller) alone, never reach a
      // reader; UTF-8 letters stay whole.
      {{'E', 0, 2400, 0, 0, 0, 1024,
        "a\xc2\x9b"
        "2J\x9b"
        "2J\xc2\x85\xc3\x9c",
        host::LoneHighByte::control},
       "E      0  2400 bps    0 cps   0 errors     0 1024 a_2J_2J_\xc3\x9c -1\r\n"},
      // A DOS name the BBS listed keeps its code page 437 letters byte for
      // byte (0x9A, 0x81): the BBS matches the line to its list by them.
      {{'z', 7, 2400, 1, 0, 0, 1024, "F:\\TEMP1\\M\x9aLLER\x81.ZIP"},
       "z      7  2400 bps    1 cps   0 errors     0 1024 F:\\TEMP1\\M\x9aLLER\x81.ZIP -1\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(dsz::dszlog_line(c.entry), c.line);
}

TEST(DszLog, AppendsToTheFileDszlogNames) {
  testsupport::TempDir dir;
  testsupport::make_dirs(dir / "C/PCB");
  ::setenv("DOSDRIVE_C", (dir / "C").c_str(), 1);
  ::setenv("DSZLOG", "C:\\PCB\\DSZLOG.TXT", 1);
  testsupport::write_file(dir / "C/PCB/DSZLOG.TXT", "earlier\r\n");
  const dsz::DszLog log;
  ASSERT_TRUE(log.on());
  EXPECT_FALSE(log.append({'z', 1, 2, 3, 0, 0, 1024, "A"}));
  EXPECT_FALSE(log.append({'E', 0, 2, 0, 0, 0, 1024, "B"}));
  EXPECT_EQ(testsupport::read_file(dir / "C/PCB/DSZLOG.TXT"),
            "earlier\r\n"
            "z      1     2 bps    3 cps   0 errors     0 1024 A -1\r\n"
            "E      0     2 bps    0 cps   0 errors     0 1024 B -1\r\n");
  ::setenv("DSZLOG", "Q:\\NO\\DRIVE", 1);
  ::unsetenv("DOSDRIVE_Q");
  EXPECT_TRUE(dsz::DszLog().append({'z', 1, 2, 3, 0, 0, 1024, "A"}));
  ::unsetenv("DSZLOG");
  EXPECT_FALSE(dsz::DszLog().on());
  ::unsetenv("DOSDRIVE_C");
}

TEST(DszList, NamesOfAListFile) {
  struct Case {
    const char* text;  // after DOS text mode (CR LF already "\n", ^Z already the end)
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"F:\\TEMP1\\A.ZIP\nC:\\DL\\B.TXT\n", {"F:\\TEMP1\\A.ZIP", "C:\\DL\\B.TXT"}},
      {"A\n\n   \nB", {"A", "B"}},
      {"  A  \t\nB\r\n", {"A", "B"}},
      {"", {}},
      {"\n\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(dsz::list_names(c.text), c.names) << c.text;
}

TEST(DszList, ExpandsListsThroughTheDriveMap) {
  testsupport::TempDir dir;
  testsupport::make_dirs(dir / "F/TEMP1");
  testsupport::make_dirs(dir / "node");
  testsupport::write_file(dir / "F/TEMP1/UTIL.ZIP", "zip!");
  testsupport::write_file(dir / "node/HOST.TXT", "host file");
  ::setenv("DOSDRIVE_F", (dir / "F").c_str(), 1);
  ::unsetenv("DOSDRIVE_Q");
  dos::reload_drive_map();
  // CR LF lines, a blank line, lower case, and a ^Z after which nothing counts.
  testsupport::write_file(dir / "node/PINWEX.LST",
                          "F:\\TEMP1\\UTIL.ZIP\r\n\r\nf:\\temp1\\util.zip\r\n" +
                              dir / "node/HOST.TXT" +
                              "\r\nF:\\TEMP1\\GONE.ARJ\r\nQ:\\X.ZIP\r\n\x1a" + "F:\\AFTER.EOF\r\n");
  const dsz::Expanded e = dsz::expand_names({"@" + dir / "node/PINWEX.LST", dir / "node/HOST.TXT"});
  ASSERT_FALSE(e.list_problem) << e.list_problem.describe();
  ASSERT_EQ(e.files.size(), 6u);
  EXPECT_EQ(e.files[0].listed, "F:\\TEMP1\\UTIL.ZIP");
  EXPECT_EQ(e.files[0].host, dir / "F/TEMP1/UTIL.ZIP");
  EXPECT_EQ(e.files[0].size, 4);
  EXPECT_EQ(e.files[1].host, dir / "F/TEMP1/UTIL.ZIP");
  EXPECT_EQ(e.files[2].size, 9);
  EXPECT_EQ(e.files[3].problem.kind, host::Failure::Kind::open_failed);
  EXPECT_EQ(e.files[3].problem.error, ENOENT);
  EXPECT_TRUE(e.files[3].host.empty());
  EXPECT_EQ(e.files[4].problem.kind, host::Failure::Kind::unmapped_drive);
  EXPECT_EQ(e.files[5].host, dir / "node/HOST.TXT");

  // A FIFO named in the list is said to be one, not an open that failed.
  ASSERT_EQ(::mkfifo((dir / "F/TEMP1/PIPE.ZIP").c_str(), 0600), 0);
  const dsz::Expanded fifo = dsz::expand_names({"F:\\TEMP1\\PIPE.ZIP"});
  ASSERT_EQ(fifo.files.size(), 1u);
  EXPECT_EQ(fifo.files[0].problem.kind, host::Failure::Kind::not_regular);
  EXPECT_EQ(fifo.files[0].problem.subject, dir / "F/TEMP1/PIPE.ZIP");

  const dsz::Expanded gone = dsz::expand_names({"A", "@F:\\TEMP1\\NO.LST"});
  EXPECT_EQ(gone.list_problem.kind, host::Failure::Kind::open_failed);
  ::unsetenv("DOSDRIVE_F");
}

}  // namespace
