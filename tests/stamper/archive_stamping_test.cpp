// fzip and farj against real archives made by Info-ZIP zip and arj, with
// our pkzip and Debian's arj doing the stamping.
#include "stamper/archive_stamping.hpp"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/dos/command_runner.hpp"
#include "platform/host/diagnostics.hpp"
#include "tests/stamper/stamper_fixture.hpp"
#include "tests/support/diagnostics_capture.hpp"

namespace {

using testsupport::read_file;
using testsupport::tool;
using testsupport::write_file;

enum class Kind { zip, arj };

class ArchiveStamping : public testsupport::StamperNode {
 protected:
  // A real archive holding one document, made in the TEMP folder, as
  // copyf would have left it; returns its host path.
  std::string make_archive(Kind kind, const std::string& name) {
    const std::string work = root_ / "work";
    testsupport::make_dirs(work);
    write_file(work + "/UTIL.DOC", "Utility documentation\n" + std::string(3000, 'u'));
    const std::string path = f_ + "/TEMP1/" + name;
    const testsupport::Result r = kind == Kind::zip
                                      ? tool({"zip", "-q", "-j", path, work + "/UTIL.DOC"})
                                      : tool({"arj", "a", "-y", "-e", path, work + "/UTIL.DOC"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    return path;
  }

  void stamp(Kind kind, const std::string& name) {
    const stamper::ListedFile file = entry("L:\\CDROM\\" + name);
    if (kind == Kind::zip) {
      report(stamper::fzip(run_, file, progress()));
    } else {
      report(stamper::farj(run_, file, progress()));
    }
  }

  static std::string comment_of(Kind kind, const std::string& path) {
    return kind == Kind::zip ? tool({"unzip", "-z", path}).out : tool({"arj", "v", path}).out;
  }
  static std::string members_of(Kind kind, const std::string& path) {
    return kind == Kind::zip ? tool({"unzip", "-l", path}).out : tool({"arj", "v", path}).out;
  }
  static bool intact(Kind kind, const std::string& path) {
    return (kind == Kind::zip ? tool({"unzip", "-tq", path}) : tool({"arj", "t", path}))
               .exit_code == 0;
  }
  static int count(const std::string& text, const std::string& word) {
    int n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
      ++n;
    return n;
  }
};

struct CommandCase {
  Kind kind;
  std::string name;
  std::string ad;
  std::vector<std::string> commands;
  std::vector<std::string> screen;  // status words and labels handed to the screen
};

TEST_F(ArchiveStamping, RunsTheCommandLinesInOrderAndStampsTheCopy) {
  const CommandCase cases[] = {
      {Kind::zip,
       "UTIL.ZIP",
       "Y",
       {"pkzip -z F:\\TEMP1\\UTIL.ZIP <C:\\PCB\\LOGO.TXT >nul",
        "pkzip -a F:\\TEMP1\\UTIL.ZIP C:\\PCB\\AD.TXT >nul"},
       {"w1", "l2"}},
      {Kind::zip,
       "UTIL.ZIP",
       "N",
       {"pkzip -z F:\\TEMP1\\UTIL.ZIP <C:\\PCB\\LOGO.TXT >nul"},
       {"w1", "l3"}},
      {Kind::zip,
       "util.zip",
       "yes",
       {"pkzip -z F:\\TEMP1\\util.zip <C:\\PCB\\LOGO.TXT >nul",
        "pkzip -a F:\\TEMP1\\util.zip C:\\PCB\\AD.TXT >nul"},
       {"w1", "l2"}},
      {Kind::arj,
       "TOOLS.ARJ",
       "Y",
       {"arj c F:\\TEMP1\\TOOLS.ARJ -zC:\\PCB\\LOGO.TXT >nul",
        "arj a F:\\TEMP1\\TOOLS.ARJ C:\\PCB\\AD.TXT >nul"},
       {"w1", "l2"}},
      {Kind::arj,
       "tools.arj",
       "0",
       {"arj c F:\\TEMP1\\tools.arj -zC:\\PCB\\LOGO.TXT >nul"},
       {"w1", "l3"}},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name + " ad=" + c.ad);
    std::remove((home_ + "/pinwex.lst").c_str());
    runner_.calls.clear();
    testsupport::screen_codes.clear();
    run_.cfg.ad = c.ad;
    const std::string path = make_archive(c.kind, c.name);

    stamp(c.kind, c.name);

    EXPECT_EQ(runner_.texts(), c.commands);
    EXPECT_EQ(testsupport::screen_codes, c.screen);
    EXPECT_EQ(listed(), std::vector<std::string>{"F:\\TEMP1\\" + c.name});
    EXPECT_TRUE(intact(c.kind, path));
    EXPECT_NE(comment_of(c.kind, path).find("Downloaded from Test BBS"), std::string::npos);
    const bool ad_on = c.commands.size() == 2;
    EXPECT_EQ(count(members_of(c.kind, path), "AD.TXT"), ad_on ? 1 : 0) << members_of(c.kind, path);
    EXPECT_EQ(count(members_of(c.kind, path), "UTIL.DOC"), 1);
    if (c.kind == Kind::arj && ad_on) {
      // Only arj's add run gets arj's switch for names without folders.
      ASSERT_EQ(runner_.calls.size(), 2u);
      EXPECT_TRUE(runner_.calls[0].environment.empty());
      EXPECT_EQ(runner_.calls[1].environment,
                (std::vector<std::pair<std::string, std::string>>{{"ARJ_SW", "-e"}}));
    }
    std::remove(path.c_str());
  }
}

TEST_F(ArchiveStamping, StampingAStampedArchiveAgainChangesNothing) {
  for (Kind kind : {Kind::zip, Kind::arj}) {
    const std::string name = kind == Kind::zip ? "UTIL.ZIP" : "TOOLS.ARJ";
    SCOPED_TRACE(name);
    const std::string path = make_archive(kind, name);
    stamp(kind, name);
    const std::string once = read_file(path);
    stamp(kind, name);
    const std::string members = members_of(kind, path);
    EXPECT_EQ(count(members, "AD.TXT"), 1) << members;
    EXPECT_EQ(count(comment_of(kind, path), "Downloaded from Test BBS"), 1);
    EXPECT_TRUE(intact(kind, path));
    // Our pkzip leaves an archive that already holds both as it is.
    if (kind == Kind::zip) {
      EXPECT_EQ(read_file(path), once);
    }
    EXPECT_EQ(testsupport::screen_codes, (std::vector<std::string>{"w1", "l2", "w1", "l2"}));
    testsupport::screen_codes.clear();
  }
}

struct FailureCase {
  Kind kind;
  std::size_t failing_call;
  std::vector<std::string> screen;
  bool comment_in;
};

// A run that fails is never shown as "Completed ": the comment run's
// failure sends the copy unchanged ("   MOVED"), the advertisement run's
// failure sends it with the comment only ("   LOGO").
TEST_F(ArchiveStamping, AFailedRunIsReportedAndTheCopyGoesOutWhole) {
  const FailureCase cases[] = {
      {Kind::zip, 0, {"w8", "l5"}, false},
      {Kind::zip, 1, {"w8", "l3"}, true},
      {Kind::arj, 0, {"w8", "l5"}, false},
      {Kind::arj, 1, {"w8", "l3"}, true},
  };
  for (const FailureCase& c : cases) {
    const std::string name = c.kind == Kind::zip ? "UTIL.ZIP" : "TOOLS.ARJ";
    SCOPED_TRACE(name + " failing call " + std::to_string(c.failing_call));
    std::remove((home_ + "/pinwex.lst").c_str());
    runner_.calls.clear();
    runner_.failing_calls = {c.failing_call};
    testsupport::screen_codes.clear();
    const std::string path = make_archive(c.kind, name);
    const std::string before = read_file(path);

    testing::internal::CaptureStdout();
    stamp(c.kind, name);
    const std::string console = testing::internal::GetCapturedStdout();

    EXPECT_EQ(runner_.calls.size(), c.failing_call + 1);
    EXPECT_EQ(testsupport::screen_codes, c.screen);
    EXPECT_EQ(listed(), std::vector<std::string>{"F:\\TEMP1\\" + name});
    const std::string program = c.kind == Kind::zip ? "pkzip" : "arj";
    EXPECT_NE(console.find("Error running " + program + " on " + name), std::string::npos)
        << console;
    if (c.comment_in) {
      EXPECT_NE(comment_of(c.kind, path).find("Downloaded from Test BBS"), std::string::npos);
      EXPECT_EQ(count(members_of(c.kind, path), "AD.TXT"), 0);
    } else {
      EXPECT_EQ(read_file(path), before);
    }
    EXPECT_TRUE(intact(c.kind, path));
    std::remove(path.c_str());
  }
}

// What a stamping left for the caller, the screen, the sysop and the log.
struct Observed {
  std::string archive;
  std::vector<std::string> screen;
  std::string console;
  std::vector<std::string> listed;
  std::vector<stamper::LogCode> log;
  std::string what;
  std::string cause;
  std::string diagnostics;  // without the times
};

// Our pkzip run inside pinwex and run as a program leave the same archive
// and say the same to everyone, whatever happens.
TEST_F(ArchiveStamping, OurPkzipInsideAndAsAProgramGiveTheSameResults) {
  const testsupport::DiagnosticsCapture diagnostics(root_ / "diagnostics.log", "pinwex", "1");
  const std::string good = read_file(make_archive(Kind::zip, "GOOD.ZIP"));
  const std::string folder = root_ / "a_folder";
  testsupport::make_dirs(folder);
  const struct {
    const char* what;
    std::string archive;
    std::string ad;  // the AD file setting
  } cases[] = {
      {"comment and AD file", good, "C:\\PCB\\AD.TXT"},
      {"not an archive", std::string(5000, 'x'), "C:\\PCB\\AD.TXT"},
      {"AD file missing", good, "C:\\PCB\\NO_AD.TXT"},
      {"AD file a folder", good, folder},
  };
  auto observe = [&](const auto& c) {
    Observed o;
    std::remove((home_ + "/pinwex.lst").c_str());
    std::remove(diagnostics.path().c_str());
    testsupport::screen_codes.clear();
    const std::string path = f_ + "/TEMP1/UTIL.ZIP";
    write_file(path, c.archive);
    run_.cfg.ap = c.ad;
    const stamper::ListedFile file = entry("L:\\CDROM\\UTIL.ZIP");
    testing::internal::CaptureStdout();
    const stamper::Outcome out = report(stamper::fzip(run_, file, progress()));
    o.console = testing::internal::GetCapturedStdout();
    o.archive = read_file(path);
    o.screen = testsupport::screen_codes;
    o.listed = listed();
    o.log = out.log;
    o.what = out.what;
    o.cause = out.cause.describe();
    for (const auto& line : diagnostics.lines()) o.diagnostics += line.without_time() + "\n";
    return o;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dos::run_archivers_as_programs(true);
    const Observed program = observe(c);
    dos::run_archivers_as_programs(false);
    const Observed inside = observe(c);
    EXPECT_EQ(inside.archive, program.archive);
    EXPECT_EQ(inside.screen, program.screen);
    EXPECT_EQ(inside.console, program.console);
    EXPECT_EQ(inside.listed, program.listed);
    EXPECT_EQ(inside.log, program.log);
    EXPECT_EQ(inside.what, program.what);
    EXPECT_EQ(inside.cause, program.cause);
    EXPECT_EQ(inside.diagnostics, program.diagnostics);
    EXPECT_EQ(program.diagnostics.empty(), std::string(c.what) == "comment and AD file")
        << program.diagnostics;
  }
}

// Real archivers meeting what they cannot do: no arj on the search path,
// corrupt archives. The copy goes out exactly as it came.
TEST_F(ArchiveStamping, MissingArchiverAndCorruptArchivesLeaveTheCopyAsItWas) {
  struct Case {
    Kind kind;
    std::string name;
    std::string bytes;  // empty: a good archive, with arj missing
  };
  // A ZIP cut in the middle: the end record is there, the directory is not
  // where it says. An ARJ whose header is damaged.
  const std::string good_zip = [&] {
    const std::string p = make_archive(Kind::zip, "GOOD.ZIP");
    return read_file(p);
  }();
  std::string cut_zip =
      good_zip.substr(0, good_zip.size() / 2) + good_zip.substr(good_zip.size() - 60);
  std::string bad_arj = read_file(make_archive(Kind::arj, "GOOD.ARJ"));
  for (std::size_t i = 40; i < 60; ++i) bad_arj[i] = static_cast<char>(bad_arj[i] ^ 0x55);
  const std::string empty_path = root_ / "nothing_here";
  testsupport::make_dirs(empty_path);

  const Case cases[] = {
      {Kind::zip, "CUT.ZIP", cut_zip},
      {Kind::zip, "NOTZIP.ZIP", std::string(5000, 'x')},
      {Kind::arj, "BAD.ARJ", bad_arj},
      {Kind::arj, "NOARJ.ARJ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove((home_ + "/pinwex.lst").c_str());
    testsupport::screen_codes.clear();
    const std::string path = f_ + "/TEMP1/" + c.name;
    if (c.bytes.empty()) {
      make_archive(c.kind, c.name);
      ::setenv("PATH", empty_path.c_str(), 1);
    } else {
      write_file(path, c.bytes);
    }
    const std::string before = read_file(path);

    testing::internal::CaptureStdout();
    stamp(c.kind, c.name);
    const std::string console = testing::internal::GetCapturedStdout();
    ::setenv("PATH", "/usr/local/bin:/usr/bin:/bin", 1);

    EXPECT_EQ(read_file(path), before);
    EXPECT_EQ(testsupport::screen_codes, (std::vector<std::string>{"w8", "l5"}));
    EXPECT_EQ(listed(), std::vector<std::string>{"F:\\TEMP1\\" + c.name});
    EXPECT_NE(console.find("Error running"), std::string::npos);
    EXPECT_NE(console.find(c.name), std::string::npos);
    EXPECT_FALSE(testsupport::file_exists(path + ".pwxkeep"));
  }
}

// arj writes a new archive beside the old one, removes the old one and
// renames the new one into its place. An arj that fails part of the way
// (killed, disk full) can leave the archive gone or a partial one in its
// place: the copy is put back from what was kept before the run, and a
// comment that was already in stays in.
TEST_F(ArchiveStamping, AnArjThatFailsHalfWayIsUndone) {
  const std::string bin = root_ / "bin";
  testsupport::make_dirs(bin);
  const std::string damages[] = {
      "rm -f \"$2\"",                                     // gone
      "printf ARJ > \"$2.new\" && mv \"$2.new\" \"$2\"",  // a partial one renamed in
  };
  for (const std::string& damage : damages) {
    SCOPED_TRACE(damage);
    testsupport::screen_codes.clear();
    write_file(bin + "/arj",
               "#!/bin/sh\n"
               "# the comment is set by the real arj; the add run damages and fails\n"
               "if [ \"$1\" = c ]; then exec /usr/bin/arj \"$@\"; fi\n" +
                   damage + "\nexit 1\n");
    ::chmod((bin + "/arj").c_str(), 0755);
    ::setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
    const std::string path = make_archive(Kind::arj, "TOOLS.ARJ");

    testing::internal::CaptureStdout();
    stamp(Kind::arj, "TOOLS.ARJ");
    testing::internal::GetCapturedStdout();

    EXPECT_TRUE(intact(Kind::arj, path));
    EXPECT_NE(comment_of(Kind::arj, path).find("Downloaded from Test BBS"), std::string::npos);
    EXPECT_EQ(count(members_of(Kind::arj, path), "UTIL.DOC"), 1);
    EXPECT_EQ(count(members_of(Kind::arj, path), "AD.TXT"), 0);
    EXPECT_EQ(testsupport::screen_codes, (std::vector<std::string>{"w8", "l3"}));
    EXPECT_FALSE(testsupport::file_exists(path + ".pwxkeep"));
    std::remove(path.c_str());
  }
}

}  // namespace

namespace {

// The sysop's switch reads "programs" in any case; anything else keeps our
// pkzip inside pinwex.
TEST(ArchiversSwitch, OnlyProgramsHasEveryArchiverRunAsAProgram) {
  const struct {
    const char* value;
    bool programs;
  } cases[] = {{nullptr, false},   {"", false},    {"programs", true},
               {"Programs", true}, {"own", false}, {"programs ", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    EXPECT_EQ(stamper::archivers_as_programs(c.value), c.programs);
  }
}

}  // namespace
