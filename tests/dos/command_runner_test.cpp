#include "platform/dos/command_runner.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/dos/copy_builtin.hpp"
#include "platform/dos/host_path.hpp"
#include "tests/support/node.hpp"

namespace {

using dos::Command;
using dos::RunResult;
using testsupport::file_exists;
using testsupport::make_dirs;
using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

// Each test maps C: to a fresh folder and runs with a PATH of its own.
class Runner : public ::testing::Test {
 protected:
  void SetUp() override {
    make_dirs(dir_ / "C/BIN");
    make_dirs(dir_ / "C/TEMP1");
    setenv("DOSDRIVE_C", (dir_ / "C").c_str(), 1);
    old_path_ = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", ((dir_ / "C/BIN") + ":" + old_path_).c_str(), 1);
    unsetenv("COMSPEC");
    dos::reload_drive_map();
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    unsetenv("DOSDRIVE_C");
    unsetenv("COMSPEC");
    dos::reload_drive_map();
  }
  void script(const std::string& name, const std::string& body) {
    const std::string p = dir_ / ("C/BIN/" + name);
    write_file(p, "#!/bin/sh\n" + body);
    chmod(p.c_str(), 0755);
  }
  TempDir dir_;
  std::string old_path_;
};

TEST_F(Runner, CopyIntoAFolderAndOntoAName) {
  const std::string data(300000, 'q');
  write_file(dir_ / "C/SRC.ZIP", data);
  RunResult r = dos::system_runner().run(
      Command::builtin("Copy").path("c:\\src.zip").path("C:\\TEMP1").output_to("nul"));
  EXPECT_TRUE(r.ok());
  // The copy takes the name as the command gave it.
  EXPECT_EQ(read_file(dir_ / "C/TEMP1/src.zip"), data);

  r = dos::system_runner().run(Command::builtin("COPY").path("C:\\SRC.ZIP").path("C:\\OTHER.ZIP"));
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(read_file(dir_ / "C/OTHER.ZIP"), data);
}

TEST_F(Runner, CopyFailuresAreReportedAndLeaveNothingBehind) {
  write_file(dir_ / "C/SRC.ZIP", "abc");
  EXPECT_FALSE(dos::system_runner()
                   .run(Command::builtin("Copy").path("C:\\MISSING.ZIP").path("C:\\TEMP1"))
                   .ok());
  EXPECT_FALSE(dos::system_runner()
                   .run(Command::builtin("Copy").path("C:\\SRC.ZIP").path("C:\\NODIR\\X"))
                   .ok());
  EXPECT_FALSE(dos::system_runner()
                   .run(Command::builtin("Copy").path("Q:\\SRC.ZIP").path("C:\\TEMP1"))
                   .ok());
  // Never onto itself: that would empty the file.
  EXPECT_FALSE(dos::copy_file("C:\\SRC.ZIP", "C:\\src.zip").ok);
  EXPECT_EQ(read_file(dir_ / "C/SRC.ZIP"), "abc");
  EXPECT_FALSE(file_exists(dir_ / "C/TEMP1/MISSING.ZIP"));
}

TEST_F(Runner, ProgramsGetHostPathsAndRedirections) {
  // The program records its arguments and what arrived on standard input.
  script("recorder", "printf '%s\\n' \"$@\" > \"$ARGS_OUT\"\ncat\necho done >&2\nexit 3\n");
  setenv("ARGS_OUT", (dir_ / "args").c_str(), 1);
  write_file(dir_ / "C/LOGO.TXT", "logo text\r\n");
  const RunResult r = dos::system_runner().run(Command::program("RECORDER")
                                                   .fixed("-z")
                                                   .path("C:\\TEMP1\\A B;$(x).ZIP")
                                                   .path("c:\\logo.txt", "-z")
                                                   .value("two words")
                                                   .input_from("C:\\LOGO.TXT")
                                                   .output_to("C:\\OUT.TXT"));
  EXPECT_EQ(r.outcome, RunResult::Outcome::exited);
  EXPECT_EQ(r.status, 3);
  const std::string c = dir_ / "C";
  EXPECT_EQ(read_file(dir_ / "args"),
            "-z\n" + c + "/TEMP1/A B;$(x).ZIP\n-z" + c + "/LOGO.TXT\ntwo words\n");
  EXPECT_EQ(read_file(dir_ / "C/OUT.TXT"), "logo text\r\ndone\n");
  unsetenv("ARGS_OUT");
}

TEST_F(Runner, StandardInputIsNulUnlessRedirected) {
  script("reader", "if read line; then echo \"got:$line\"; else echo eof; fi\n");
  const RunResult r = dos::system_runner().run(Command::program("reader").output_to("C:\\OUT"));
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(read_file(dir_ / "C/OUT"), "eof\n");
}

TEST_F(Runner, MissingProgramAndMissingInput) {
  RunResult r = dos::system_runner().run(Command::program("nosuchprogram-pwx").output_to("nul"));
  EXPECT_EQ(r.outcome, RunResult::Outcome::not_found);
  EXPECT_FALSE(r.ok());
  script("true-ish", "exit 0\n");
  r = dos::system_runner().run(Command::program("true-ish").input_from("C:\\NOPE.TXT"));
  EXPECT_EQ(r.outcome, RunResult::Outcome::input_missing);
}

TEST_F(Runner, ComspecGetsTheWholeText) {
  script("interp", "printf '%s|' \"$@\" > \"$ARGS_OUT\"\n");
  setenv("ARGS_OUT", (dir_ / "args").c_str(), 1);
  setenv("COMSPEC", (dir_ / "C/BIN/interp").c_str(), 1);
  const RunResult r = dos::system_runner().run(
      Command::builtin("Copy").path("D:\\X.ZIP").path("F:\\TEMP1").output_to("nul"));
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(read_file(dir_ / "args"), "/C|Copy D:\\X.ZIP F:\\TEMP1 >nul|");
  unsetenv("ARGS_OUT");
}

TEST_F(Runner, TimeLimitStopsAHangingProgram) {
  script("hang", "sleep 30 &\nwait\n");
  const RunResult r = dos::system_runner().run(Command::program("hang"), 1);
  EXPECT_EQ(r.outcome, RunResult::Outcome::timed_out);
}

TEST_F(Runner, PathIsSearchedCaseBlindBeforeTheAdapters) {
  script("PkZip", "exit 7\n");
  EXPECT_EQ(dos::find_program("pkzip"), dir_ / "C/BIN/PkZip");
  EXPECT_EQ(dos::system_runner().run(Command::program("pkzip")).status, 7);
}

}  // namespace
