// The writer of pwxsetup against the loader of pinwex, the bytes on disk
// and the node TEMP directories, in fresh folders.
#include "setup/writer.hpp"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/config_lines.hpp"
#include "platform/dos/file.hpp"
#include "platform/dos/host_path.hpp"
#include "setup/closing_notes.hpp"
#include "stamper/config_loader.hpp"
#include "tests/support/drive_map.hpp"
#include "tests/support/node.hpp"
#include "tests/support/table.hpp"

namespace {

using testsupport::folders_in;
using testsupport::for_each_row;
using testsupport::TempDir;

// Runs the test inside a folder, as the sysop runs pwxsetup in the
// folder that is to hold PINWEX.CFG.
class InFolder {
 public:
  // Keeps the folder the test started in, so the destructor can return there even when the test
  // removed or locked the folder it moved into; without that, later tests would run in a missing
  // folder.
  explicit InFolder(const std::string& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InFolder() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

// Maps a DOS drive letter for the length of a test.
class DriveMap {
 public:
  // The third argument of setenv overwrites any mapping already set, and reloading the drive map
  // makes the new folder count at once. The destructor unsets the variable and reloads again, so
  // later tests see no drive of that letter. For 'F' the variable is DOSDRIVE_F.
  DriveMap(char letter, const std::string& dir) : name_(std::string("DOSDRIVE_") + letter) {
    ::setenv(name_.c_str(), dir.c_str(), 1);
    dos::reload_drive_map();
  }
  ~DriveMap() {
    ::unsetenv(name_.c_str());
    dos::reload_drive_map();
  }

 private:
  std::string name_;
};

// Answers with mixed case, blanks after "N " and three nodes, so a test sees whether the writer
// keeps them as typed and turns the node count into the multinode letter.
setup::Answers sample_answers() {
  setup::Answers a;
  a.typed.bbs = "The Pinwex Test Board";
  a.typed.md = "LMP";
  a.typed.lg = "D:\\UTILS\\COMMENT.TXT";
  a.typed.td = "F:\\TEMP";
  a.typed.cl = "C:\\PCB\\MAIN\\CALLER";
  a.typed.as = "Y";
  a.typed.gs = "y";
  a.typed.zs = "YE";
  a.typed.ad = "n";
  a.typed.cc = "N ";
  a.typed.vm = "DIRECT";
  a.typed.ap = "D:\\UTILS\\ADFILE.TXT";
  a.typed.gc = "D:\\UTILS\\GIFCOM.EXT";
  a.node_count = 3;
  return a;
}

// A false result from write_config is taken as success here. The expected file shows the order of
// the lines: the sixth is the multinode letter ("Y" for three nodes), the fifteenth the fixed DSZ
// line, and "N " keeps its blank.
TEST(SetupWriter, WritesFifteenLinesAsTypedWithTheMultinodeLetterAndDszLine) {
  TempDir dir;
  InFolder in(dir.path());
  ASSERT_FALSE(setup::write_config(setup::settings_for(sample_answers())));
  EXPECT_EQ(testsupport::read_file(dir / "PINWEX.CFG"),
            "The Pinwex Test Board\r\n"
            "LMP\r\n"
            "D:\\UTILS\\COMMENT.TXT\r\n"
            "F:\\TEMP\r\n"
            "C:\\PCB\\MAIN\\CALLER\r\n"
            "Y\r\n"
            "Y\r\n"
            "y\r\n"
            "YE\r\n"
            "n\r\n"
            "N \r\n"
            "DIRECT\r\n"
            "D:\\UTILS\\ADFILE.TXT\r\n"
            "D:\\UTILS\\GIFCOM.EXT\r\n"
            "handshake both pB4096 estimate 0 SPEED\r\n");
}

// Only counts above 1 give "Y": 1, 0 and negative counts give "N". The DSZ line is the fixed one
// whatever the count.
TEST(SetupWriter, MultinodeLetterFollowsTheNodeCount) {
  const struct {
    long count;
    const char* letter;
  } cases[] = {{-4, "N"}, {0, "N"}, {1, "N"}, {2, "Y"}, {3, "Y"}, {999, "Y"}, {5000, "Y"}};
  for_each_row(cases, [&](const auto& c) {
    setup::Answers a;
    a.node_count = c.count;
    const config::Settings s = setup::settings_for(a);
    EXPECT_EQ(s.mnq, c.letter) << "count " << c.count;
    EXPECT_EQ(s.dszi, config::fixed_dszi);
  });
}

// What pwxsetup writes, pinwex reads back setting by setting, with the
// loader's own trimming and multinode rule.
TEST(SetupWriter, RoundTripThroughThePinwexLoader) {
  struct Case {
    const char* what;
    setup::Answers answers;
    const char* node;
  };
  std::vector<Case> cases;
  cases.push_back({"three nodes", sample_answers(), "2"});
  {
    setup::Answers a = sample_answers();
    a.node_count = 1;
    cases.push_back({"single node", a, "1"});
  }
  {
    // Clearing typed leaves every text answer empty, as when each question was escaped; only the
    // three set below hold text.
    setup::Answers a = sample_answers();
    // Every text question escaped, blanks typed around answers.
    a.typed = config::Settings{};
    a.typed.bbs = "  Leading Blanks Stay \t";
    a.typed.td = " F:\\TEMP ";
    a.typed.vm = "d";
    a.node_count = 0;
    cases.push_back({"empty and blank answers", a, "7"});
  }
  {
    setup::Answers a = sample_answers();
    // Longest answers the form accepts.
    a.typed.bbs = std::string(31, 'B');
    a.typed.md = "ABCDEFGHIJKLMNOPQRST";
    a.typed.lg = std::string(31, 'L');
    a.typed.cl = "C:\\" + std::string(28, 'C');
    a.typed.vm = "BIOSxx";
    a.node_count = 12;
    cases.push_back({"longest answers", a, "12"});
  }
  for_each_row(cases, [&](const Case& c) {
    TempDir dir;
    InFolder in(dir.path());
    const config::Settings written = setup::settings_for(c.answers);
    ASSERT_FALSE(setup::write_config(written));

    host::Failure why;
    const auto text = dos::read_text("PINWEX.CFG", why);
    ASSERT_TRUE(text.has_value()) << why.describe();
    config::Settings loaded = config::parse(*text);
    stamper::complete_settings(loaded, c.node);

    // The expected value comes from what was written. Every line but the DSZ line loses blanks and
    // tabs at its end, not at its start: "  Leading Blanks Stay \t" loads as "  Leading Blanks
    // Stay". The DSZ line keeps its newline instead.
    for (const config::LineSpec& line : config::lines) {
      std::string expected = written.*line.field;
      if (line.field == &config::Settings::dszi) {
        expected += "\n";  // kept until XModem mode trims it
      } else {
        while (!expected.empty() && (expected.back() == ' ' || expected.back() == '\t')) {
          expected.pop_back();
        }
      }
      // The caller log gets the node number only for more than one node. With twelve nodes and
      // node "12", "C:\" plus 28 C's loads with "12" after it.
      if (line.field == &config::Settings::cl && c.answers.node_count > 1) expected += c.node;
      EXPECT_EQ(loaded.*line.field, expected) << "line " << line.number << " " << line.name;
    }
  });
}

// The old file, in lower case and longer than the new one, must be found whatever its case and
// replaced whole, with nothing of its 2000-character line left behind.
TEST(SetupWriter, ReplacesAnExistingConfigurationFoundWithoutRegardToCase) {
  TempDir dir;
  InFolder in(dir.path());
  testsupport::write_file(dir / "pinwex.cfg",
                          std::string(40, 'x') + "\r\nold\r\n" + std::string(2000, 'z') + "\r\n");
  setup::Answers escaped;  // every text question escaped
  ASSERT_FALSE(setup::write_config(setup::settings_for(escaped)));
  // With no answers, the only text besides the DSZ line is the multinode letter "N" on the sixth
  // line.
  EXPECT_EQ(testsupport::read_file(dir / "pinwex.cfg"),
            "\r\n\r\n\r\n\r\n\r\nN\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
            "handshake both pB4096 estimate 0 SPEED\r\n");
  EXPECT_FALSE(testsupport::file_exists(dir / "PINWEX.CFG"))
      << "a second file was made beside the old one";
}

// In each block any true result counts as failure; only the folder case also checks the kind it
// reports.
TEST(SetupWriter, ReportsAFileThatCannotBeCreatedOrWritten) {
  const auto settings = setup::settings_for(sample_answers());
  {
    SCOPED_TRACE("the folder is gone");
    TempDir dir;
    const std::string gone = dir / "gone";
    testsupport::make_dirs(gone);
    InFolder in(gone);
    // The current folder is deleted after entering it, so the file has nowhere to be made.
    std::filesystem::remove(gone);
    EXPECT_TRUE(setup::write_config(settings));
  }
  {
    SCOPED_TRACE("PINWEX.CFG is a folder");
    TempDir dir;
    // The folder's name differs in case from PINWEX.CFG, so it is the case-blind lookup that finds
    // a folder and reports not_regular.
    testsupport::make_dirs(dir / "Pinwex.Cfg");
    InFolder in(dir.path());
    EXPECT_EQ(setup::write_config(settings).kind, host::Failure::Kind::not_regular);
  }
  {
    SCOPED_TRACE("the device is full");
    TempDir dir;
    std::filesystem::create_symlink("/dev/full", dir / "PINWEX.CFG");
    InFolder in(dir.path());
    EXPECT_TRUE(setup::write_config(settings));
  }
  // Permission bits do not stop root, so this block runs only for other users.
  if (::geteuid() != 0) {
    SCOPED_TRACE("a folder without write permission");
    TempDir dir;
    InFolder in(dir.path());
    ::chmod(dir.path().c_str(), 0555);
    EXPECT_TRUE(setup::write_config(settings));
    EXPECT_FALSE(testsupport::file_exists(dir / "PINWEX.CFG"));
  }
}

// PINWEX.CFG is written beside the old one and renamed over it: a write
// that fails half-way (here a file-size limit, in a child process so the
// limit stays there) leaves the old settings whole and no stray file.
TEST(SetupWriter, AFailedWriteLeavesTheOldFileUntouched) {
  const auto settings = setup::settings_for(sample_answers());
  const std::string old = "Good BBS\r\nLMP\r\n" + std::string(30, 'x') + "\r\n";
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "SIGXFSZ ends the writer" : "the write fails with EFBIG");
    TempDir dir;
    testsupport::write_file(dir / "PINWEX.CFG", old);
    // The file-size limit is set in a forked child, so the test process and the later writes keep
    // no limit.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Exit status 3 matches neither expected outcome, so a failed chdir fails the test.
      if (::chdir(dir.path().c_str()) != 0) ::_exit(3);
      // When SIGXFSZ is ignored, a write past the limit fails with EFBIG and the writer must
      // report it; otherwise the signal ends the child.
      if (!killed) ::signal(SIGXFSZ, SIG_IGN);
      // Twenty bytes is far less than the fifteen lines of sample_answers.
      const struct rlimit limit = {20, 20};  // less than the new file
      ::setrlimit(RLIMIT_FSIZE, &limit);
      ::_exit(setup::write_config(settings) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (killed) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
      // The new file that could not be finished is gone.
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                              std::filesystem::directory_iterator()),
                1);
    }
    EXPECT_EQ(testsupport::read_file(dir / "PINWEX.CFG"), old);
  }
  // Without the limit the same settings replace it whole.
  TempDir dir;
  testsupport::write_file(dir / "PINWEX.CFG", old);
  InFolder in(dir.path());
  ASSERT_FALSE(setup::write_config(settings));
  // config::format gives the exact bytes expected of a full write.
  EXPECT_EQ(testsupport::read_file(dir / "PINWEX.CFG"), config::format(settings));
}

TEST(SetupWriter, MakesOneTempDirectoryPerNode) {
  const struct {
    const char* what;
    const char* td;
    long count;
    std::vector<std::string> existing;
    std::vector<std::string> expected;
  } cases[] = {
      {"three nodes", "F:\\TEMP", 3, {}, {"TEMP1", "TEMP2", "TEMP3"}},
      {"one node", "F:\\TEMP", 1, {}, {"TEMP1"}},
      {"no nodes", "F:\\TEMP", 0, {}, {}},
      {"a negative count", "F:\\TEMP", -3, {}, {}},
      {"trailing backslash", "F:\\TEMP\\", 2, {"TEMP"}, {"TEMP", "TEMP/1", "TEMP/2"}},
      {"trailing backslash, no TEMP folder", "F:\\TEMP\\", 2, {}, {}},
      {"some exist already",
       "F:\\Work\\tmp",
       3,
       {"work", "work/tmp2"},
       {"work", "work/tmp1", "work/tmp2", "work/tmp3"}},
      {"case-blind path", "f:\\NODES\\T", 2, {"nodes"}, {"nodes", "nodes/T1", "nodes/T2"}},
  };
  // Each row gets a fresh folder mapped as drive F. The node number is appended to the last part
  // of td: "F:\TEMP" with three nodes gives TEMP1 to TEMP3. With a trailing backslash the numbers
  // become names inside TEMP, and nothing is made when TEMP is absent. Existing folders such as
  // work/tmp2 stay, and path parts match folders whatever their case.
  for_each_row(cases, [&](const auto& c) {
    TempDir drive;
    for (const auto& d : c.existing) testsupport::make_dirs(drive / d);
    DriveMap f('F', drive.path());
    setup::make_temp_directories_noting(c.td, c.count);
    EXPECT_EQ(folders_in(drive.path()), c.expected);
  });
}

TEST(SetupWriter, NodeNumbersStopAtThreeDigits) {
  const struct {
    long count;
    long dirs;
  } cases[] = {{-32768, 0}, {-1, 0},    {0, 0},      {1, 1},
               {998, 998},  {999, 999}, {1000, 999}, {32767, 999}};
  // The count is clamped to 0 to 999: -32768 gives 0, and 1000 and 32767 give 999.
  for (const auto& c : cases) EXPECT_EQ(setup::directory_count(c.count), c.dirs) << c.count;

  TempDir drive;
  DriveMap f('F', drive.path());
  // 1500 nodes make T1 to T999 and no T1000.
  setup::make_temp_directories_noting("F:\\T", 1500);
  EXPECT_EQ(folders_in(drive.path()).size(), 999u);
  EXPECT_TRUE(testsupport::file_exists(drive / "T999"));
  EXPECT_FALSE(testsupport::file_exists(drive / "T1000"));
}

}  // namespace
