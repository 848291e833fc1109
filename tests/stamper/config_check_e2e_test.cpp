// `pinwex --check`: a sound node passes with exit 0; each line missing and
// each value wrong is named as a problem with exit 1, run as the sysop
// runs it, on a node laid out on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "stamper/config_check.hpp"
#include "tests/support/node.hpp"
#include "tests/support/table.hpp"

namespace {

using testsupport::for_each_row;
using testsupport::NodeFolder;
using testsupport::write_file;

// What gifcom writes for "Pit": one comment extension.
const std::string gif_comment = std::string("\x21\xFE\x03Pit\x00", 7);

// A node on which every setting of the default lines can be used.
struct SoundNode {
  NodeFolder node;
  // Members are built in declaration order, so node exists before the three drive() calls that
  // fill c, f and l.
  std::string c, f, l;
  // Lays out everything the default lines name: the logo, the ad file, an empty caller log, a GIF
  // comment file and F:\TEMP2. A test's changed line is then the only thing that can go wrong.
  SoundNode() : c(node.drive('C')), f(node.drive('F')), l(node.drive('L')) {
    testsupport::make_dirs(c + "/PCB");
    testsupport::make_dirs(f + "/TEMP2");
    write_file(c + "/PCB/LOGO.TXT", "Downloaded from Test BBS\r\n");
    write_file(c + "/PCB/AD.TXT", "Call Test BBS\r\n");
    write_file(c + "/PCB/CALLER", "");
    write_file(c + "/PCB/GIFCOM.EXT", gif_comment);
  }
  // Whatever path config returns is ignored; the check names PINWEX.CFG and node 2.
  testsupport::Result check(const std::vector<std::string>& lines) {
    node.config(lines);
    return node.pinwex({"--check", "PINWEX.CFG", "2"});
  }
};

// Lines are counted from 1 as the report counts them. For example, with(5, "") empties element 4,
// the caller log line.
std::vector<std::string> with(int line, const std::string& value) {
  auto lines = NodeFolder::default_lines();
  lines[static_cast<std::size_t>(line - 1)] = value;
  return lines;
}

// Passes only if the exit is 0, no PROBLEM appears anywhere, and each listed fragment is found.
// The fragments cover the BBS name, drive L:, the TEMP folder, the caller log and the DSZ options.
TEST(ConfigCheck, ASoundNodePassesAndEveryLineIsTold) {
  SoundNode n;
  const auto r = n.check(NodeFolder::default_lines());
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out.find("PROBLEM"), std::string::npos) << r.out;
  for (const char* told :
       {" 1 BBS name", "\"Test BBS\"", "L: = ", "F:\\TEMP2 = ", "appends to C:\\PCB\\CALLER = ",
        "15 DSZ options", "pinwex will run as intended"}) {
    EXPECT_NE(r.out.find(told), std::string::npos) << told << "\n" << r.out;
  }
}

// Each of the 15 lines is dropped in turn, each time on a fresh node. Whichever line goes, the
// report must count 14 lines and exit 1.
TEST(ConfigCheck, EachMissingLineIsAProblem) {
  for (int missing = 1; missing <= 15; ++missing) {
    SoundNode n;
    auto lines = NodeFolder::default_lines();
    // missing is 1-based, so missing = 1 erases element 0, the BBS name.
    lines.erase(lines.begin() + missing - 1);
    const auto r = n.check(lines);
    EXPECT_EQ(r.exit_code, 1) << "line " << missing << " missing\n" << r.out;
    EXPECT_NE(r.out.find("the file has 14 line(s)"), std::string::npos) << r.out;
  }
}

// A row passes when the exit is 1 and its problem text appears anywhere in the output, so each
// text must be specific enough to point at that row's fault alone.
TEST(ConfigCheck, EachWrongValueIsNamed) {
  const struct {
    const char* what;
    std::vector<std::string> lines;
    const char* problem;  // what the report must say
  } cases[] = {
      {"line 2 deleted and an extra line at the end",
       [] {
         auto l = NodeFolder::default_lines();
         l.erase(l.begin() + 1);
         l.push_back("extra");
         return l;
       }(),
       "\":\" is no drive letter: a line above is missing"},
      {"an extra line after line 1",
       [] {
         auto l = NodeFolder::default_lines();
         l.insert(l.begin() + 1, "The Pit");
         return l;
       }(),
       "looks like the DSZ line: one line too many"},
      {"no matched drive", with(2, ""), "no drive is matched"},
      {"matched drive not mapped", with(2, "LM"),
       "drive M: unmapped drive: M:\\ (DOSDRIVE_M is not set)"},
      {"logo missing", with(3, "C:\\PCB\\NOLOGO.TXT"), "cannot be read: cannot open:"},
      {"logo on an unmapped drive", with(3, "D:\\LOGO.TXT"), "(DOSDRIVE_D is not set)"},
      {"logo a folder", with(3, "C:\\PCB"), "not a regular file"},
      {"TEMP folder missing", with(4, "F:\\NOTEMP"), "the TEMP folder cannot be used"},
      {"TEMP path empty", with(4, ""), "no TEMP path"},
      {"caller log missing", with(5, "C:\\PCB\\NOCALL"), "cannot be written: cannot open:"},
      {"caller log empty", with(5, ""), "no caller log named"},
      {"several nodes neither Y nor N", with(6, "2"), "neither Y nor N; read as Y"},
      {"ARJ toggle", with(7, "YES"), "neither Y nor N; read as Y"},
      {"GIF toggle", with(8, "x"), "neither Y nor N; read as N"},
      {"ZIP toggle", with(9, "C:\\PCB\\AD.TXT"), "a path where Y or N belongs"},
      {"AD toggle", with(10, "1"), "neither Y nor N"},
      {"copy toggle", with(11, "no"), "neither Y nor N"},
      {"screen mode", with(12, "VGA"), "neither DIRECT nor BIOS; read as BIOS"},
      {"screen mode with a D", with(12, "Dos"), "neither DIRECT nor BIOS; read as DIRECT"},
      {"AD file missing", with(13, "C:\\PCB\\NOAD.TXT"), "cannot be read"},
      {"GIF comment is plain text", with(14, "C:\\PCB\\LOGO.TXT"), "not a GIF comment extension"},
      {"GIF comment missing", with(14, "C:\\NOGIF.EXT"), "cannot be read"},
      {"DSZ line a path", with(15, "C:\\PCB\\GIFCOM.EXT"), "a path where DSZ's options belong"},
  };
  for_each_row(cases, [&](const auto& c) {
    SoundNode n;
    const auto r = n.check(c.lines);
    EXPECT_EQ(r.exit_code, 1) << c.what << "\n" << r.out;
    EXPECT_NE(r.out.find(c.problem), std::string::npos) << c.what << "\n" << r.out;
  });
}

TEST(ConfigCheck, SettingsNotUsedAreNotProblems) {
  SoundNode n;
  auto lines = NodeFolder::default_lines();
  lines[6] = lines[7] = lines[8] = lines[9] = lines[10] = "N";  // every format off
  lines[2] = "C:\\NOLOGO";
  lines[3] = "Q:\\TEMP";
  // "@" switches the caller log off, so no file is checked for it, and the report says so instead.
  lines[4] = "@";
  lines[12] = lines[13] = "";
  const auto r = n.check(lines);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("the caller log is off"), std::string::npos) << r.out;
}

TEST(ConfigCheck, FilesAndFoldersTheUserMayNotUse) {
  SoundNode n;
  n.node.config(NodeFolder::default_lines());
  // pinwex runs through a Process here rather than node.pinwex, so its argv can be prefixed with
  // setpriv.
  testsupport::Process p;
  p.argv = {testsupport::program("pinwex"), "--check", "PINWEX.CFG", "2"};
  p.cwd = n.node.home();
  p.env = n.node.env();
  // Permission bits do not stop root, so the tree is opened to everyone and the run is moved to
  // uid and gid 65534. The three chmods below then really deny writing the caller log, writing
  // TEMP2 and any access to the logo.
  if (::geteuid() == 0) {
    // Root may use every file: the check runs as nobody, with everything
    // open to all but what the case takes away.
    for (const auto& e : std::filesystem::recursive_directory_iterator(n.node.root().path())) {
      ::chmod(e.path().c_str(), e.is_directory() ? 0777 : 0666);
    }
    ::chmod(n.node.root().path().c_str(), 0755);
    // --clear-groups leaves no supplementary group that could grant access, and "--" ends
    // setpriv's options so pinwex's arguments reach it unchanged.
    p.argv.insert(p.argv.begin(),
                  {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
  }
  ::chmod((n.c + "/PCB/CALLER").c_str(), 0444);
  ::chmod((n.f + "/TEMP2").c_str(), 0555);
  ::chmod((n.c + "/PCB/LOGO.TXT").c_str(), 0);
  // Each refused path must be reported twice over: as a PROBLEM line, and with its own name
  // followed by the system's "Permission denied".
  const auto r = testsupport::run(p);
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  for (const char* problem :
       {"PROBLEM: cannot be written: cannot open:", "/CALLER: Permission denied",
        "PROBLEM: the TEMP folder cannot be used", "TEMP2: Permission denied",
        "LOGO.TXT: Permission denied"}) {
    EXPECT_NE(r.out.find(problem), std::string::npos) << problem << "\n" << r.out;
  }
}

// The sample configuration from the source tree is checked against the folders, drives and files
// made here. It is run with no node number, and any text after the fifteenth line must be reported
// as ignored.
TEST(ConfigCheck, TheSampleConfigurationPassesWithItsNotesIgnored) {
  SoundNode n;
  testsupport::make_dirs(n.c + "/PCB/MAIN");
  testsupport::make_dirs(n.f + "/TEMP1");
  testsupport::make_dirs(n.node.drive('M'));
  testsupport::make_dirs(n.node.drive('P'));
  write_file(n.c + "/PCB/MAIN/CALLER1", "");
  write_file(n.c + "/PCB/ADFILE.TXT", "ad");
  write_file(n.node.home() + "/PINWEX.CFG",
             testsupport::read_file(PINWEX_SOURCE_DIR "/examples/PINWEX.CFG"));
  const auto r = n.node.pinwex({"--check", "PINWEX.CFG"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("after the fifteenth, ignored"), std::string::npos) << r.out;
}

// Two kinds of failure, two codes. A file that cannot be read is a reported problem with exit 1.
// Bad arguments print usage on stderr with exit 2: no file, node "1234" or "x", or an extra
// argument.
TEST(ConfigCheck, UnreadableFileAndWrongArguments) {
  NodeFolder node;
  auto r = node.pinwex({"--check", "NOPE.CFG"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("PROBLEM: cannot read NOPE.CFG"), std::string::npos) << r.out;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--check"},
                                               {"--check", "A", "1234"},
                                               {"--check", "A", "x"},
                                               {"--check", "A", "1", "2"}}) {
    r = node.pinwex(args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("usage: pinwex --check"), std::string::npos) << r.err;
  }
}

TEST(ConfigCheck, LogosTheArchiversWouldNotTake) {
  // With both flags true, a 2043-character logo passes and 2044 gives one problem. With the second
  // flag false, 2044 passes but 70000 fails.
  EXPECT_TRUE(stamper::logo_problems("Pit BBS\r\n", true, true).empty());
  EXPECT_TRUE(stamper::logo_problems(std::string(2043, 'x'), true, true).empty());
  EXPECT_EQ(stamper::logo_problems(std::string(2044, 'x'), true, true).size(), 1u);
  EXPECT_TRUE(stamper::logo_problems(std::string(2044, 'x'), true, false).empty());
  EXPECT_EQ(stamper::logo_problems(std::string(70000, 'x'), true, false).size(), 1u);
  // pkzip reads the comment up to a ^Z.
  EXPECT_TRUE(stamper::logo_problems("short\x1a" + std::string(70000, 'x'), true, false).empty());
  // Even a short logo is a problem if it holds the bytes PK\x05\x06.
  EXPECT_EQ(stamper::logo_problems("a PK\x05\x06 b", true, false).size(), 1u);
  // The 7-byte block counts alone or twice in a row. Empty input, plain text, a changed second
  // byte or the block cut before its last byte do not count.
  EXPECT_TRUE(stamper::holds_comment_extension(gif_comment));
  EXPECT_TRUE(stamper::holds_comment_extension(gif_comment + gif_comment));
  EXPECT_FALSE(stamper::holds_comment_extension(""));
  EXPECT_FALSE(stamper::holds_comment_extension("Downloaded from the Pit"));
  EXPECT_FALSE(stamper::holds_comment_extension(std::string("\x21\xFF\x01x\x00", 5)));
  EXPECT_FALSE(stamper::holds_comment_extension(gif_comment.substr(0, 6)));
}

}  // namespace
