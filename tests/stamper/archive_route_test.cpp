// fzip and farj as routes: what each returns when the archiver's run
// succeeds or fails, with the archivers scripted (their causes included),
// so that the outcome itself is checked. The real archivers meet real
// archives in archive_stamping_test.cpp.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "stamper/archive_stamping.hpp"
#include "stamper/file_routing.hpp"
#include "tests/stamper/stamper_fixture.hpp"
#include "tests/support/scripted_runner.hpp"

namespace {

using Kind = host::Failure::Kind;
using testsupport::read_file;
using testsupport::ScriptedRunner;
using testsupport::write_file;

// Fixture whose SetUp sends every command of a route to `scripted_`, so the outcome depends only
// on the steps each case scripts and not on any real archiver.
class ArchiveRoute : public testsupport::StamperNode {
 protected:
  // The base SetUp runs first, so the runner set here is the one in force for each test.
  void SetUp() override {
    StamperNode::SetUp();
    run_.runner = &scripted_;
  }
  ScriptedRunner scripted_;
};

// What the archive holds after each scripted step.
const std::string as_copied = "the archive as copied into TEMP";
// Written by a scripted comment run that succeeds; a case that expects it afterwards shows that
// the add run's failure rolls back only to the state after the comment.
const std::string commented = "the archive with its comment";
// Written by scripted runs that fail; only the case whose kept copy is removed expects it to
// remain.
const std::string damaged = "half an archive";

// The TEMP copy's host path for a DOS path the command names.
std::string archive_of(const dos::Command& command) {
  // In each archiver command here the archive is the second word (`pkzip -z F:\TEMP1\UTIL.ZIP
  // ...`, `arj c F:\TEMP1\TOOLS.ARJ ...`), mapped to its host path.
  return dos::host_path(command.words()[1].text).value();
}

// Builds a step action that overwrites the TEMP copy, imitating an archiver that changes the
// archive before its status comes back; `bytes` is captured by value so each action keeps its own
// text.
const auto writes = [](std::string bytes) {
  return [bytes](const dos::Command& command) { write_file(archive_of(command), bytes); };
};

TEST_F(ArchiveRoute, AFailedRunIsReportedWithItsCauseAndTheCopyGoesOutWhole) {
  const struct {
    const char* what;
    bool arj;
    // Keyed by call index: 0 is the comment run, 1 the advertisement (add) run.
    std::map<std::size_t, ScriptedRunner::Step> script;
    // How many commands ran; a failure at call 0 must stop the route before call 1.
    std::size_t calls;
    std::optional<stamper::Label> label;  // none: left out of the list
    std::string console;
    std::string doing;  // the outcome's `what`
    // An empty subject means the archive's own host path, which depends on `f_` and so is checked
    // in the loop.
    host::Failure cause;
    std::string archive;  // what the TEMP copy holds afterwards
  } cases[] = {
      {"pkzip's comment run ends with status 7",
       false,
       {{0, {host::Failure{Kind::exit_status, 0, 7, "/usr/bin/pkzip"}}}},
       1,
       stamper::label_moved,
       "Error running pkzip on UTIL.ZIP..Sending it unchanged",
       "running pkzip -z F:\\TEMP1\\UTIL.ZIP <C:\\PCB\\LOGO.TXT >nul",
       host::Failure{Kind::exit_status, 0, 7, "/usr/bin/pkzip"},
       as_copied},
      {"pkzip's advertisement run is killed",
       false,
       {{1, {host::Failure{Kind::signalled, 0, SIGKILL, "/usr/bin/pkzip"}}}},
       2,
       stamper::label_logo,
       "Error running pkzip on UTIL.ZIP..Sending it without the AD File",
       "running pkzip -a F:\\TEMP1\\UTIL.ZIP C:\\PCB\\AD.TXT >nul",
       host::Failure{Kind::signalled, 0, SIGKILL, "/usr/bin/pkzip"},
       as_copied},
      {"arj damages the archive and runs out of time",
       true,
       {{0, {host::Failure{Kind::timed_out, 0, 600, "/usr/bin/arj"}, writes(damaged)}}},
       1,
       stamper::label_moved,
       "Error running arj on TOOLS.ARJ..Sending it unchanged",
       "running arj c F:\\TEMP1\\TOOLS.ARJ -zC:\\PCB\\LOGO.TXT >nul",
       host::Failure{Kind::timed_out, 0, 600, "/usr/bin/arj"},
       as_copied},
      {"arj comments, then its add run damages the archive and fails",
       true,
       {{0, {{}, writes(commented)}},
        {1, {host::Failure{Kind::exit_status, 0, 11, "/usr/bin/arj"}, writes(damaged)}}},
       2,
       stamper::label_logo,
       "Error running arj on TOOLS.ARJ..Sending it without the AD File",
       "running arj a F:\\TEMP1\\TOOLS.ARJ C:\\PCB\\AD.TXT >nul",
       host::Failure{Kind::exit_status, 0, 11, "/usr/bin/arj"},
       commented},
      // The kept copy gone as well: the damaged archive must not be sent.
      {"arj damages the archive and what was kept cannot be put back",
       true,
       {{0,
         {host::Failure{Kind::exit_status, 0, 1, "/usr/bin/arj"},
          [](const dos::Command& command) {
            // Damages the archive and deletes the `.pwxkeep` copy kept before the run, so putting
            // the archive back fails with ENOENT and the route bypasses the file.
            write_file(archive_of(command), damaged);
            std::remove((archive_of(command) + ".pwxkeep").c_str());
          }}}},
       1,
       std::nullopt,
       "Error running arj on TOOLS.ARJ..Bypassing",
       "putting back TOOLS.ARJ as it was",
       host::Failure{Kind::write_failed, ENOENT, 0, ""},
       damaged},
  };
  // Each case rewrites the TEMP copy and clears the recorded calls, so no case sees what an
  // earlier one left.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = c.arj ? "TOOLS.ARJ" : "UTIL.ZIP";
    const std::string path = f_ + "/TEMP1/" + name;
    write_file(path, as_copied);
    scripted_.calls.clear();
    // Replaces the whole script, so steps from the previous case cannot carry over.
    scripted_.by_call = c.script;
    const stamper::ListedFile file = entry("L:\\CDROM\\" + name);

    const stamper::Outcome o =
        c.arj ? stamper::farj(run_, file, progress()) : stamper::fzip(run_, file, progress());

    EXPECT_EQ(scripted_.calls.size(), c.calls);
    EXPECT_EQ(o.word, stamper::word_stamp_failed);
    EXPECT_EQ(o.label, c.label);
    EXPECT_EQ(o.console, c.console);
    EXPECT_EQ(o.what, c.doing);
    EXPECT_EQ(o.cause.kind, c.cause.kind) << o.cause.describe();
    EXPECT_EQ(o.cause.status, c.cause.status);
    EXPECT_EQ(o.cause.error, c.cause.error);
    // With the table's subject empty, the cause must name the TEMP copy's host path, e.g. `f_ +
    // "/TEMP1/TOOLS.ARJ"`.
    if (!c.cause.subject.empty()) {
      EXPECT_EQ(o.cause.subject, c.cause.subject);
    } else {
      EXPECT_EQ(o.cause.subject, path);  // the archive's host path
    }
    // A bypassed file has no label, and its path is left unchecked.
    if (c.label) {
      EXPECT_EQ(o.path, "F:\\TEMP1\\" + name);
    }
    EXPECT_TRUE(o.log.empty());
    // The TEMP copy must hold what the table expects: the copy as it was before the failing run,
    // or the damaged bytes when nothing was kept.
    EXPECT_EQ(read_file(path), c.archive);
    // In every case the kept copy is gone afterwards, whether it was used to restore the archive
    // or not.
    EXPECT_FALSE(testsupport::file_exists(path + ".pwxkeep"));
  }
}

// Runs that succeed: both commands, in order, and the labels for the
// comment alone and for the comment and the advertisement.
TEST_F(ArchiveRoute, RunsThatSucceedAreCompleted) {
  const struct {
    bool arj;
    const char* ad;
    std::vector<std::string> commands;
    stamper::Label label;
  } cases[] = {
      {false,
       "Y",
       {"pkzip -z F:\\TEMP1\\UTIL.ZIP <C:\\PCB\\LOGO.TXT >nul",
        "pkzip -a F:\\TEMP1\\UTIL.ZIP C:\\PCB\\AD.TXT >nul"},
       stamper::label_logo_file},
      {false, "N", {"pkzip -z F:\\TEMP1\\UTIL.ZIP <C:\\PCB\\LOGO.TXT >nul"}, stamper::label_logo},
      {true,
       "Y",
       {"arj c F:\\TEMP1\\TOOLS.ARJ -zC:\\PCB\\LOGO.TXT >nul",
        "arj a F:\\TEMP1\\TOOLS.ARJ C:\\PCB\\AD.TXT >nul"},
       stamper::label_logo_file},
  };
  for (const auto& c : cases) {
    const std::string name = c.arj ? "TOOLS.ARJ" : "UTIL.ZIP";
    SCOPED_TRACE(name + " ad " + c.ad);
    write_file(f_ + "/TEMP1/" + name, as_copied);
    scripted_.calls.clear();
    // No steps are scripted, so each command is expected to succeed.
    scripted_.by_call.clear();
    // With `ad` set to "Y" a second, add command runs and the label becomes `label_logo_file`;
    // with "N" only the comment run happens and the label is `label_logo`.
    run_.cfg.ad = c.ad;
    const stamper::ListedFile file = entry("L:\\CDROM\\" + name);

    const stamper::Outcome o =
        c.arj ? stamper::farj(run_, file, progress()) : stamper::fzip(run_, file, progress());

    // `texts()` lists the command lines in the order they ran, so this checks both which commands
    // ran and their order.
    EXPECT_EQ(scripted_.texts(), c.commands);
    EXPECT_EQ(o.word, stamper::word_completed);
    EXPECT_EQ(o.label, c.label);
    EXPECT_EQ(o.path, "F:\\TEMP1\\" + name);
    EXPECT_EQ(o.console, "");
    // A Failure tests false when there is none; `describe()` is printed if it unexpectedly holds
    // one.
    EXPECT_FALSE(o.cause) << o.cause.describe();
  }
}

// COPY into TEMP failing, for each reason COPY gives: the file is sent
// from where it lies, nothing is stamped, and COPY's own cause is the one
// the sysop gets.
TEST_F(ArchiveRoute, AFailedCopyIsReportedWithCopysOwnCause) {
  // One cause per place COPY can fail: a drive with no mapping, a source it cannot open, and a
  // TEMP folder it cannot write to.
  const host::Failure causes[] = {
      host::Failure{Kind::unmapped_drive, 0, 0, "L:\\CDROM\\UTIL.ZIP"},
      host::Failure::of_errno(Kind::open_failed, EACCES, "/srv/cd/CDROM/UTIL.ZIP"),
      host::Failure::of_errno(Kind::write_failed, ENOSPC, "/srv/temp/TEMP1/UTIL.ZIP"),
  };
  for (const host::Failure& cause : causes) {
    SCOPED_TRACE(cause.describe());
    scripted_.calls.clear();
    scripted_.by_call.clear();
    // Scripted by program name rather than by call index, so the COPY fails whenever it runs.
    scripted_.by_program = {{"Copy", {cause}}};
    // With `cc` set to "N", checkext does its own COPY into TEMP before choosing an archiver.
    run_.cfg.cc = "N";
    const stamper::ListedFile file = entry("L:\\CDROM\\UTIL.ZIP");

    // The console text is checked through `o.console`, so stdout is only captured here to keep it
    // out of the test output.
    testing::internal::CaptureStdout();
    const stamper::Outcome o = stamper::checkext(run_, file, progress());
    testing::internal::GetCapturedStdout();

    EXPECT_EQ(scripted_.texts(),
              std::vector<std::string>{"Copy L:\\CDROM\\UTIL.ZIP F:\\TEMP1 >nul"});
    EXPECT_EQ(o.word, stamper::word_copy_failed);
    EXPECT_EQ(o.label, stamper::label_bypassed);
    // Nothing reached TEMP, so the file is sent from its CD path.
    EXPECT_EQ(o.path, "L:\\CDROM\\UTIL.ZIP");
    EXPECT_EQ(o.console, "Error copying L:\\CDROM\\UTIL.ZIP to TEMP..Bypassing");
    EXPECT_EQ(o.what, "copying L:\\CDROM\\UTIL.ZIP to TEMP");
    EXPECT_EQ(o.cause.describe(), cause.describe());
  }
}

}  // namespace
