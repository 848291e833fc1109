/*
 * Runs commands end to end through dos::system_runner and dos::SystemRunner, using real files and
 * shell scripts, and checks both what each run leaves on disk and the host::Failure it returns.
 * The Runner fixture maps drive C: to a temporary folder, puts test scripts in C:\BIN and places
 * that folder first on PATH. Most tests build a Command, run it, and compare the Failure's kind,
 * status, subject, error and describe() with what is expected. A program lookup is kept between
 * runs and is redone only when PATH changes, so tests that change PATH partway through rely on
 * that. The last test registers an in-process pkzip adapter and removes it again with nullptr when
 * it ends.
 */
#include "platform/dos/command_runner.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/dos/copy_builtin.hpp"
#include "platform/dos/host_path.hpp"
#include "tests/support/drive_map.hpp"
#include "tests/support/node.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/table.hpp"

namespace {

using dos::Command;
using testsupport::file_exists;
using testsupport::for_each_row;
using testsupport::make_dirs;
using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;
using testsupport::write_script;

// Each test maps C: to a fresh folder and runs with a PATH of its own.
class Runner : public ::testing::Test {
 protected:
  // C/BIN holds the scripts that script() writes and is put first on PATH by path_; C/TEMP1 is the
  // existing folder that the copy tests copy into.
  void SetUp() override {
    make_dirs(dir_ / "C/BIN");
    make_dirs(dir_ / "C/TEMP1");
  }
  void script(const std::string& name, const std::string& body) {
    const std::string p = dir_ / ("C/BIN/" + name);
    write_script(p, body);
  }
  TempDir dir_;
  // Members are initialised in declaration order, so this runs before path_ changes PATH and holds
  // the PATH the test started with. path_ appends it after C/BIN, and the adapter test reuses it
  // when it builds PATH itself.
  const std::string old_path_ = getenv("PATH") ? getenv("PATH") : "";
  const testsupport::MappedDrives drives_{{'C', dir_ / "C"}};
  const testsupport::ScopedEnv path_{"PATH", (dir_ / "C/BIN") + ":" + old_path_};
  // Keeps COMSPEC unset for the test, so builtins and programs run directly and not through an
  // interpreter unless a test sets COMSPEC itself.
  const testsupport::ScopedEnv comspec_{"COMSPEC", nullptr};
};

TEST_F(Runner, CopyIntoAFolderAndOntoAName) {
  const std::string data(300000, 'q');
  write_file(dir_ / "C/SRC.ZIP", data);
  // The destination C:\TEMP1 is an existing folder, so the file lands inside it under the source's
  // last name, spelled as the command spelled it. The lower-case c: drive resolves to the same
  // mapping as C:.
  host::Failure r = dos::system_runner().run(
      Command::builtin("Copy").path("c:\\src.zip").path("C:\\TEMP1").output_to("nul"));
  EXPECT_FALSE(r) << r.describe();
  // The copy takes the name as the command gave it.
  EXPECT_EQ(read_file(dir_ / "C/TEMP1/src.zip"), data);

  // Here the destination does not exist, so it is taken as the new file's own name.
  r = dos::system_runner().run(Command::builtin("COPY").path("C:\\SRC.ZIP").path("C:\\OTHER.ZIP"));
  EXPECT_FALSE(r) << r.describe();
  EXPECT_EQ(read_file(dir_ / "C/OTHER.ZIP"), data);
}

TEST_F(Runner, CopyFailuresAreReportedAndLeaveNothingBehind) {
  write_file(dir_ / "C/SRC.ZIP", "abc");
  EXPECT_TRUE(
      dos::system_runner().run(Command::builtin("Copy").path("C:\\MISSING.ZIP").path("C:\\TEMP1")));
  EXPECT_TRUE(
      dos::system_runner().run(Command::builtin("Copy").path("C:\\SRC.ZIP").path("C:\\NODIR\\X")));
  // Only C: is mapped in this fixture, so a source on Q: cannot be resolved to a host path.
  EXPECT_TRUE(
      dos::system_runner().run(Command::builtin("Copy").path("Q:\\SRC.ZIP").path("C:\\TEMP1")));
  // Never onto itself: that would empty the file.
  EXPECT_TRUE(dos::copy_file("C:\\SRC.ZIP", "C:\\src.zip"));
  // The refused copy onto itself leaves the source as it was, and the failed copy of MISSING.ZIP
  // creates nothing in TEMP1.
  EXPECT_EQ(read_file(dir_ / "C/SRC.ZIP"), "abc");
  EXPECT_FALSE(file_exists(dir_ / "C/TEMP1/MISSING.ZIP"));
}

TEST_F(Runner, ProgramsGetHostPathsAndRedirections) {
  // The program records its arguments and what arrived on standard input.
  script("recorder", "printf '%s\\n' \"$@\" > \"$ARGS_OUT\"\ncat\necho done >&2\nexit 3\n");
  setenv("ARGS_OUT", (dir_ / "args").c_str(), 1);
  write_file(dir_ / "C/LOGO.TXT", "logo text\r\n");
  // Worked trace: fixed("-z") passes -z unchanged. path() turns the DOS path into a host path
  // under dir_/C and keeps it as one word in spite of its blank, semicolon and $(x). path(...,
  // "-z") joins the prefix directly to the host path, and value() passes "two words" as a single
  // word.
  const host::Failure r = dos::system_runner().run(Command::program("RECORDER")
                                                       .fixed("-z")
                                                       .path("C:\\TEMP1\\A B;$(x).ZIP")
                                                       .path("c:\\logo.txt", "-z")
                                                       .value("two words")
                                                       .input_from("C:\\LOGO.TXT")
                                                       .output_to("C:\\OUT.TXT"));
  // A nonzero exit is reported as a failure of kind exit_status that carries the script's exit
  // code.
  EXPECT_EQ(r.kind, host::Failure::Kind::exit_status);
  EXPECT_EQ(r.status, 3);
  const std::string c = dir_ / "C";
  EXPECT_EQ(read_file(dir_ / "args"),
            "-z\n" + c + "/TEMP1/A B;$(x).ZIP\n-z" + c + "/LOGO.TXT\ntwo words\n");
  // cat copies the redirected LOGO.TXT, and the script's standard error ("done") reaches the same
  // file as its output.
  EXPECT_EQ(read_file(dir_ / "C/OUT.TXT"), "logo text\r\ndone\n");
  unsetenv("ARGS_OUT");
}

TEST_F(Runner, StandardInputIsNulUnlessRedirected) {
  // With no input_from, standard input gives end-of-file at once, so read fails and the script
  // prints eof.
  script("reader", "if read line; then echo \"got:$line\"; else echo eof; fi\n");
  const host::Failure r = dos::system_runner().run(Command::program("reader").output_to("C:\\OUT"));
  EXPECT_FALSE(r) << r.describe();
  EXPECT_EQ(read_file(dir_ / "C/OUT"), "eof\n");
}

TEST_F(Runner, MissingProgramAndMissingInput) {
  host::Failure r =
      dos::system_runner().run(Command::program("nosuchprogram-pwx").output_to("nul"));
  // A name found neither on PATH nor among the adapters is reported as not_found.
  EXPECT_EQ(r.kind, host::Failure::Kind::not_found);
  script("true-ish", "exit 0\n");
  r = dos::system_runner().run(Command::program("true-ish").input_from("C:\\NOPE.TXT"));
  // An input file that cannot be opened is reported as open_failed and keeps the system's errno.
  EXPECT_EQ(r.kind, host::Failure::Kind::open_failed);
  EXPECT_EQ(r.error, ENOENT);
}

TEST_F(Runner, ComspecGetsTheWholeText) {
  script("interp", "printf '%s|' \"$@\" > \"$ARGS_OUT\"\n");
  setenv("ARGS_OUT", (dir_ / "args").c_str(), 1);
  setenv("COMSPEC", (dir_ / "C/BIN/interp").c_str(), 1);
  // D: and F: are not mapped, yet the run succeeds: with COMSPEC set, the DOS text is passed as
  // written and its paths are never resolved.
  const host::Failure r = dos::system_runner().run(
      Command::builtin("Copy").path("D:\\X.ZIP").path("F:\\TEMP1").output_to("nul"));
  EXPECT_FALSE(r) << r.describe();
  // The interpreter receives exactly two arguments: /C, then the whole command text as one word.
  EXPECT_EQ(read_file(dir_ / "args"), "/C|Copy D:\\X.ZIP F:\\TEMP1 >nul|");
  unsetenv("ARGS_OUT");
}

TEST_F(Runner, TimeLimitStopsAHangingProgram) {
  // The script waits on a background sleep, so the time limit has to end a run whose child is
  // still alive.
  script("hang", "sleep 30 &\nwait\n");
  const host::Failure r = dos::system_runner().run(Command::program("hang"), 1);
  EXPECT_EQ(r.kind, host::Failure::Kind::timed_out);
}

TEST_F(Runner, PathIsSearchedCaseBlindBeforeTheAdapters) {
  script("PkZip", "exit 7\n");
  // The script is named PkZip, and a lower-case request still finds it on PATH ahead of any
  // adapter, which the exit status of 7 confirms.
  EXPECT_EQ(dos::find_program("pkzip"), dir_ / "C/BIN/PkZip");
  EXPECT_EQ(dos::system_runner().run(Command::program("pkzip")).status, 7);
}

// The lookup a run keeps finds what the full search finds: PATH in order
// (case-blind, a folder that does not exist skipped), then the adapters.
TEST_F(Runner, KeptLookupFindsWhatTheSearchFinds) {
  const std::string a = dir_ / "A", b = dir_ / "B";
  make_dirs(a);
  make_dirs(b);
  const auto program = [](const std::string& path) { write_script(path, "exit 0\n"); };
  program(a + "/PKZIP");
  program(b + "/pkzip");
  program(b + "/Arj");
  write_file(b + "/notexec", "data");
  // The adapter folder is the fallback after PATH; the dsz rows expect a file named dsz in it.
  const std::string adapters = dos::adapter_directory();
  struct Case {
    const char* what;
    std::string path;
    const char* name;
    std::string expected;
  };
  // notexec is written as plain data rather than as a script, so, unlike the other files here, it
  // cannot run and is expected not to be found.
  const Case cases[] = {
      {"a pkzip earlier on PATH wins over the adapter", b, "pkzip", b + "/pkzip"},
      {"a case-blind name earlier on PATH wins over an exact one later", a + ":" + b, "pkzip",
       a + "/PKZIP"},
      {"the exact name wins in its own folder", b + ":" + a, "pkzip", b + "/pkzip"},
      {"a name found case-blind", b, "ARJ", b + "/Arj"},
      {"the adapter when PATH has none", a, "dsz", adapters + "/dsz"},
      {"the adapter, found case-blind", a, "DSZ", adapters + "/dsz"},
      {"a PATH folder that does not exist is skipped", dir_ / "missing" + ":" + b, "arj",
       b + "/Arj"},
      {"a file that cannot run is not a program", b, "notexec", ""},
      {"nowhere", a + ":" + b, "nosuchprogram-pwx", ""},
  };
  // Each row sets its own PATH and makes a fresh SystemRunner, so that runner's kept lookup starts
  // empty.
  for_each_row(cases, [&](const Case& c) {
    setenv("PATH", c.path.c_str(), 1);
    dos::SystemRunner runner;
    EXPECT_EQ(dos::find_program(c.name), c.expected) << c.what;
    EXPECT_EQ(runner.locate(c.name), c.expected) << c.what;
    // Asked again, the kept answer is the same.
    EXPECT_EQ(runner.locate(c.name), c.expected) << c.what;
    // And the system runner's own kept answer, which the stamper asks.
    EXPECT_EQ(dos::locate_program(c.name), c.expected) << c.what;
  });
}

// The answer is kept for the run: found once, not looked for again until
// PATH changes; COMSPEC still takes every command.
TEST_F(Runner, LookupIsKeptUntilPathChanges) {
  const std::string a = dir_ / "A";
  make_dirs(a);
  setenv("PATH", a.c_str(), 1);
  dos::SystemRunner runner;
  // Worked trace: PATH is A alone and tool does not exist yet, so the answer is empty. The script
  // written next is still not found, because the kept miss is reused while PATH stays the same.
  EXPECT_EQ(runner.locate("tool"), "");
  write_script(a + "/tool", "exit 5\n");
  EXPECT_EQ(runner.locate("tool"), "") << "a miss is kept too";
  // Adding a trailing colon changes the text of PATH without changing where it points, and that is
  // enough for the lookup to be done again.
  setenv("PATH", (a + ":").c_str(), 1);
  EXPECT_EQ(runner.locate("tool"), a + "/tool");
  EXPECT_EQ(runner.run(Command::program("tool")).status, 5);
  ::unlink((a + "/tool").c_str());
  // After the file is removed, the kept answer still names it.
  EXPECT_EQ(runner.locate("tool"), a + "/tool") << "not looked for again";

  script("interp", "exit 9\n");
  setenv("COMSPEC", (dir_ / "C/BIN/interp").c_str(), 1);
  // With COMSPEC set, the interpreter runs even though tool was found, and the failure's subject
  // names the interpreter rather than tool.
  const host::Failure r = runner.run(Command::program("tool"));
  EXPECT_EQ(r.status, 9);
  EXPECT_EQ(r.kind, host::Failure::Kind::exit_status);
  EXPECT_EQ(r.subject, dir_ / "C/BIN/interp");
}

// A run that fails says why, with the program or file involved; COPY says
// which file it could not read or write and the system's reason.
TEST_F(Runner, FailuresCarryTheirCause) {
  script("fails", "exit 4\n");
  // The script sends SIGTERM to its own shell, so the run ends by a signal and the failure's
  // status holds the signal number.
  script("killed", "kill -TERM $$\n");
  script("hang", "sleep 30\n");
  write_file(dir_ / "C/SRC.ZIP", "abc");
  // A FIFO with an archive-like name, used to check that non-regular files are refused both as
  // input and as a path argument.
  ASSERT_EQ(::mkfifo((dir_ / "C/PIPE.ZIP").c_str(), 0600), 0);
  struct Case {
    const char* what;
    Command command;
    int limit_s;
    host::Failure::Kind kind;
    int status;              // the failure's status
    const char* in_subject;  // part of the subject
    int error;
    const char* sentence = "";  // the whole description, where it matters
  };
  // In the time-limit row the status of 1 matches the 1-second limit given. Unmapped drives keep
  // the DOS spelling as the subject, and describe() names the DOSDRIVE_ variable. A path argument
  // that is a FIFO also keeps the DOS spelling, with error EINVAL.
  const Case cases[] = {
      {"not found", Command::program("nosuchprogram-pwx"), 0, host::Failure::Kind::not_found, 0,
       "nosuchprogram-pwx", 0},
      {"exit status", Command::program("fails"), 0, host::Failure::Kind::exit_status, 4,
       "/C/BIN/fails", 0},
      {"signal", Command::program("killed"), 0, host::Failure::Kind::signalled, SIGTERM,
       "/C/BIN/killed", 0},
      {"time limit", Command::program("hang"), 1, host::Failure::Kind::timed_out, 1, "/C/BIN/hang",
       0},
      {"input missing", Command::program("fails").input_from("C:\\NOPE.TXT"), 0,
       host::Failure::Kind::open_failed, 0, "/C/NOPE.TXT", ENOENT},
      {"input a FIFO", Command::program("fails").input_from("C:\\PIPE.ZIP"), 0,
       host::Failure::Kind::not_regular, 0, "/C/PIPE.ZIP", 0},
      {"input on an unmapped drive", Command::program("fails").input_from("Q:\\LOGO.TXT"), 0,
       host::Failure::Kind::unmapped_drive, 0, "Q:\\LOGO.TXT", 0,
       "unmapped drive: Q:\\LOGO.TXT (DOSDRIVE_Q is not set)"},
      {"output cannot be made", Command::program("fails").output_to("C:\\NODIR\\OUT"), 0,
       host::Failure::Kind::open_failed, 0, "/C/NODIR/OUT", ENOENT},
      {"COPY of a missing file", Command::builtin("copy").path("C:\\MISSING.ZIP").path("C:\\TEMP1"),
       0, host::Failure::Kind::open_failed, 0, "/C/MISSING.ZIP", ENOENT},
      {"COPY from an unmapped drive",
       Command::builtin("copy").path("Q:\\UTIL\\NOPE.ZIP").path("C:\\TEMP1"), 0,
       host::Failure::Kind::unmapped_drive, 0, "Q:\\UTIL\\NOPE.ZIP", 0,
       "unmapped drive: Q:\\UTIL\\NOPE.ZIP (DOSDRIVE_Q is not set)"},
      {"COPY into a missing folder",
       Command::builtin("copy").path("C:\\SRC.ZIP").path("C:\\NODIR\\X"), 0,
       host::Failure::Kind::open_failed, 0, "/C/NODIR/", ENOENT},
      {"a FIFO handed as a file", Command::program("fails").path("C:\\PIPE.ZIP"), 0,
       host::Failure::Kind::not_regular, 0, "C:\\PIPE.ZIP", EINVAL},
  };
  for_each_row(cases, [&](const Case& c) {
    const host::Failure r = dos::system_runner().run(c.command, c.limit_s);
    EXPECT_TRUE(r) << c.what;
    EXPECT_EQ(r.kind, c.kind) << c.what << ": " << r.describe();
    EXPECT_EQ(r.status, c.status) << c.what;
    // Subjects are checked for containment because host paths begin with the temporary folder,
    // which differs on every run.
    EXPECT_NE(r.subject.find(c.in_subject), std::string::npos) << c.what << ": " << r.subject;
    EXPECT_EQ(r.error, c.error) << c.what;
    // Only rows that carry a sentence check the full describe() text.
    if (*c.sentence) {
      EXPECT_EQ(r.describe(), c.sentence);
    }
  });
  // The cls builtin with its output sent to nul runs without COMSPEC and reports no failure.
  EXPECT_FALSE(dos::system_runner().run(Command::builtin("cls").output_to("nul")));
  script("fine", "exit 0\n");
  EXPECT_FALSE(dos::system_runner().run(Command::program("fine")));
}

}  // namespace

namespace {

// An adapter run inside the test: what it was handed, and its answer.
struct Handed {
  // Filled in by recording_adapter; tests reset it with handed = {} before each run so an earlier
  // call cannot show through.
  std::vector<std::string> args;
  std::string input;
  bool called = false;
};
// A global, because the adapter is a plain function and cannot capture test state.
Handed handed;

int recording_adapter(const std::vector<std::string>& args, int input_fd, int output_fd,
                      int error_fd) {
  handed.called = true;
  handed.args = args;
  char buf[256];
  ssize_t n;
  while ((n = ::read(input_fd, buf, sizeof buf)) > 0) handed.input.append(buf, buf + n);
  [[maybe_unused]] ssize_t w = ::write(output_fd, "out\n", 4);
  w = ::write(error_fd, "err\n", 4);
  // The adapter's return value becomes the run's exit status, which the first row expects as 5.
  return 5;
}

// Our pkzip, found among the adapters, runs inside this process with the
// words, redirections and exit status a started one would have; a pkzip
// earlier on PATH, the sysop's switch and COMSPEC each have a
// program started instead.
TEST_F(Runner, OurAdapterRunsInsideUnlessSomethingElseIsChosen) {
  write_file(dir_ / "C/LOGO.TXT", "logo text\r\n");
  write_file(dir_ / "C/TEMP1/A.ZIP", "not a zip");
  const Command command = Command::program("PKZIP")
                              .fixed("-z")
                              .path("C:\\TEMP1\\A.ZIP")
                              .input_from("C:\\LOGO.TXT")
                              .output_to("C:\\OUT.TXT");
  // The subject expected when our adapter runs in-process: the adapter folder's pkzip, even though
  // no program is started.
  const std::string ours = dos::adapter_directory() + "/pkzip";
  // From here until the matching nullptr call, pkzip found among the adapters runs
  // recording_adapter inside this process.
  dos::run_adapter_in_process("pkzip", recording_adapter);
  const struct {
    const char* what;
    const char* own_pkzip;  // a pkzip earlier on PATH, when set
    bool programs;          // the sysop's switch: every archiver a program
    bool comspec;
    bool inside;
    int status;
  } cases[] = {
      {"ours, found among the adapters", nullptr, false, false, true, 5},
      {"the sysop's own earlier on PATH", "exit 6\n", false, false, false, 6},
      {"every archiver a program", nullptr, true, false, false, 3},
      {"COMSPEC runs the text", nullptr, false, true, false, 7},
  };
  for_each_row(cases, [&](const auto& c) {
    handed = {};
    // Each case its own PATH: the lookup keeps its answer while PATH stays.
    const std::string own = dir_ / ("C/OWN" + std::to_string(&c - cases));
    make_dirs(own);
    if (c.own_pkzip) {
      write_script(own + "/pkzip", c.own_pkzip);
    }
    // The row's own folder comes first, so its pkzip, when the row writes one, wins over both
    // C/BIN and the adapter.
    setenv("PATH", (own + ":" + (dir_ / "C/BIN") + ":" + old_path_).c_str(), 1);
    dos::run_archivers_as_programs(c.programs);
    if (c.comspec) {
      script("interp", "exit 7\n");
      setenv("COMSPEC", (dir_ / "C/BIN/interp").c_str(), 1);
    }
    const host::Failure r = dos::system_runner().run(command);
    // The switch and COMSPEC are cleared right after the run, so the next row starts from the
    // default.
    dos::run_archivers_as_programs(false);
    unsetenv("COMSPEC");

    EXPECT_EQ(handed.called, c.inside);
    EXPECT_EQ(r.kind, host::Failure::Kind::exit_status);
    EXPECT_EQ(r.status, c.status);
    if (c.inside) {
      // The DOS path argument arrives as its host path, just as it would for a started program.
      EXPECT_EQ(handed.args, (std::vector<std::string>{"-z", dir_ / "C/TEMP1/A.ZIP"}));
      EXPECT_EQ(handed.input, "logo text\r\n");
      // Output and complaints go where a program's would: into the file.
      EXPECT_EQ(read_file(dir_ / "C/OUT.TXT"), "out\nerr\n");
      EXPECT_EQ(r.kind, host::Failure::Kind::exit_status);
      EXPECT_EQ(r.subject, ours);
    }
  });
  // Removing the registration sends pkzip back to the started adapter program, whose status of 3
  // matches the "every archiver a program" row.
  dos::run_adapter_in_process("pkzip", nullptr);
  handed = {};
  EXPECT_EQ(dos::system_runner().run(command).status, 3);  // the program again
  EXPECT_FALSE(handed.called);
}

}  // namespace
