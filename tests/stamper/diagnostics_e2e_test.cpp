// Failures of a node's world, each run end to end twice on two identical
// nodes: with PINWEX_DIAGNOSTICS naming a file, where one line names the
// cause, and with it unset, where nothing new is written anywhere. What
// the caller, the console and the caller log get is the same in both.
// Also --help and --version, and the system log mode.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/diagnostics_capture.hpp"
#include "tests/support/node.hpp"
#include "tests/support/pty.hpp"
#include "tests/support/table.hpp"

namespace {

using testsupport::for_each_row;
using testsupport::make_dirs;
using testsupport::NodeFolder;
using testsupport::Process;
using testsupport::read_file;
using testsupport::Result;
using testsupport::TempDir;
using testsupport::write_file;
using testsupport::write_script;

// A node with drives C: (the BBS: logo, AD, GIF comment, caller log),
// L: (the CD) and F: (TEMP), its own folder of programs first on PATH,
// and whatever a case changes.
struct Scene {
  NodeFolder node;
  std::string c, l, f, bin;
  std::vector<std::string> lines = NodeFolder::default_lines();
  std::vector<std::string> unset;   // variables taken from pinwex's environment
  std::string path_dirs;            // PATH for pinwex
  bool as_nobody = false;           // so that a file's permissions hold for root too
  std::string com1;                 // COM1's device; empty: the test's pty
  std::vector<std::string> xmodem;  // speed and protocol: XModem mode

  Scene() {
    c = node.drive('C');
    l = node.drive('L');
    f = node.drive('F');
    bin = node.root() / "bin";
    make_dirs(bin);
    make_dirs(c + "/PCB");
    make_dirs(f + "/TEMP1");
    write_file(c + "/PCB/LOGO.TXT", "Downloaded from Test BBS\r\n");
    write_file(c + "/PCB/AD.TXT", "Test BBS ad\r\n");
    write_file(c + "/PCB/GIFCOM.EXT", std::string("\x21\xFE\x04Test\x00", 7));
    write_file(c + "/PCB/CALLER", "");
    node.graphics_flag('Y');
    path_dirs = bin + ":/usr/bin:/bin";
  }
  void fake(const std::string& name, const std::string& body) {
    const std::string p = bin + "/" + name;
    write_script(p, body);
  }
};

struct FailureCase {
  const char* name;
  std::function<void(Scene&)> prepare;
  std::string file;                 // argument 3
  std::string console;              // the fixed text the console shows, as always
  std::vector<std::string> causes;  // what the diagnostic line must name
  std::string sent_unchanged = {};  // a file whose TEMP copy must go out as on the CD
};

// gtest names a failing case by this.
void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

// What one run left: console, caller bytes, caller log, PINWEX.LST and
// every file of the node's tree with its bytes.
struct RunRecord {
  int exit_code = -1;
  std::string console, caller_bytes, caller_log, pinwex_lst;
  std::map<std::string, std::string> tree;
};

// The elapsed-seconds record may differ by a second between two runs.
std::string without_seconds(std::string log) {
  return std::regex_replace(log, std::regex("[0-9]+ seconds"), "N seconds");
}

std::map<std::string, std::string> tree_of(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(
           root, std::filesystem::directory_options::skip_permission_denied)) {
    const std::string rel = std::filesystem::relative(e.path(), root).string();
    if (e.is_regular_file()) {
      const std::string bytes = read_file(e.path().string());
      files[rel] = rel.find("CALLER") != std::string::npos ? without_seconds(bytes) : bytes;
    } else {
      files[rel] = e.is_directory() ? "<dir>" : "<other>";
    }
  }
  return files;
}

RunRecord run_case(const FailureCase& c, const std::string& diagnostics) {
  Scene s;
  c.prepare(s);
  s.node.config(s.lines);
  testsupport::Pty pty;
  Process p;
  p.argv = {testsupport::program("pinwex"), "PINWEX.CFG", "1", c.file, "1"};
  p.cwd = s.node.home();
  p.env = s.node.env();
  p.env.erase("COMSPEC");
  p.unset = s.unset;
  p.unset.push_back("COMSPEC");
  p.env["PATH"] = s.path_dirs;
  p.env["DOSCOM1"] = s.com1.empty() ? pty.slave_path() : s.com1;
  p.argv.insert(p.argv.end(), s.xmodem.begin(), s.xmodem.end());
  if (diagnostics.empty()) {
    p.env.erase("PINWEX_DIAGNOSTICS");
    p.unset.push_back("PINWEX_DIAGNOSTICS");
  } else {
    p.env["PINWEX_DIAGNOSTICS"] = diagnostics;
  }
  if (s.as_nobody && ::geteuid() == 0) {
    // Folders open to all, files writable by all but the one the case
    // made unreadable, the line open to all.
    for (const auto& e : std::filesystem::recursive_directory_iterator(s.node.root().path())) {
      if (e.is_directory()) {
        ::chmod(e.path().c_str(), 0777);
      } else if (e.is_regular_file() &&
                 (std::filesystem::status(e.path()).permissions() &
                  std::filesystem::perms::owner_read) != std::filesystem::perms::none) {
        ::chmod(e.path().c_str(), 0666);
      }
    }
    ::chmod(s.node.root().path().c_str(), 0755);
    ::chmod(pty.slave_path().c_str(), 0666);
    p.argv.insert(p.argv.begin(),
                  {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
  }
  const Result r = testsupport::run(p);
  RunRecord o;
  o.exit_code = r.exit_code;
  o.console = r.out;
  o.caller_bytes = pty.drain();
  o.caller_log = without_seconds(read_file(s.c + "/PCB/CALLER"));
  o.pinwex_lst = s.node.read("pinwex.lst");
  o.tree = tree_of(s.node.root().path());
  return o;
}

class FailureDiagnostics : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailureDiagnostics, TheLineNamesTheCauseAndNothingElseChanges) {
  const FailureCase& c = GetParam();
  TempDir diag_dir;
  ::chmod(diag_dir.path().c_str(), 0777);
  const std::string diag = diag_dir / "pinwex-diagnostics.log";

  const RunRecord off = run_case(c, "");
  const RunRecord on = run_case(c, diag);

  // The failure shows on the console by its fixed text.
  EXPECT_NE(off.console.find(c.console), std::string::npos) << off.console;
  // Diagnostics on or off, the caller, console, caller log and every
  // file of the node are the same.
  EXPECT_EQ(on.exit_code, off.exit_code);
  EXPECT_EQ(on.console, off.console);
  EXPECT_EQ(on.caller_bytes, off.caller_bytes);
  EXPECT_EQ(on.caller_log, off.caller_log);
  EXPECT_EQ(on.pinwex_lst, off.pinwex_lst);
  EXPECT_EQ(on.tree, off.tree);
  const bool no_line =
      c.name == std::string("DszPortNotOpenable") || c.name == std::string("CallerLineNotOpenable");
  EXPECT_EQ(off.caller_bytes.empty(), no_line);
  EXPECT_EQ(off.caller_bytes.find("DOSDRIVE"), std::string::npos);
  if (!c.sent_unchanged.empty()) {
    const auto copy = std::find_if(off.tree.begin(), off.tree.end(), [&](const auto& file) {
      return file.first.ends_with("TEMP1/" + c.sent_unchanged);
    });
    ASSERT_NE(copy, off.tree.end()) << "no TEMP copy of " << c.sent_unchanged;
    EXPECT_EQ(copy->second, "not really an arj");
    EXPECT_NE(off.pinwex_lst.find(c.sent_unchanged), std::string::npos) << off.pinwex_lst;
  }

  // With it on: lines of the documented shape, one of them naming the cause.
  const std::string log = read_file(diag);
  bool named = false;
  for (const auto& line : testsupport::diagnostics_lines(log)) {
    EXPECT_TRUE(line.well_formed && (line.program == "pinwex" || line.program == "DSZ") &&
                line.node == "1" && !line.cause.empty())
        << line.whole;
    bool all = true;
    for (const std::string& cause : c.causes) {
      all = all && line.whole.find(cause) != std::string::npos;
    }
    named = named || all;
  }
  EXPECT_TRUE(named) << "no line names all of the cause; the log:\n" << log;
}

const FailureCase failure_cases[] = {
    {"UnmappedTempDrive",
     [](Scene& s) {
       s.unset.push_back("DOSDRIVE_F");
       s.node.env().erase("DOSDRIVE_F");
     },
     "L:\\UTIL.ZIP",
     "Error copying L:\\UTIL.ZIP to TEMP..Bypassing",
     {"F:\\TEMP1", "DOSDRIVE_F is not set"}},
    {"MissingTempFolder",
     [](Scene& s) { std::filesystem::remove_all(s.f + "/TEMP1"); },
     "L:\\UTIL.ZIP",
     "Error copying L:\\UTIL.ZIP to TEMP..Bypassing",
     {"TEMP1", "No such file or directory"}},
    {"UnreadableSource",
     [](Scene& s) {
       ::chmod((s.l + "/UTIL.ZIP").c_str(), 0);
       s.as_nobody = true;
     },
     "L:\\UTIL.ZIP",
     "Error copying L:\\UTIL.ZIP to TEMP..Bypassing",
     {"cannot open", "drive_L/UTIL.ZIP", "Permission denied"}},
    {"ArchiverMissing",
     [](Scene& s) { s.path_dirs = s.bin; },
     "L:\\GAMES.ARJ",
     "Error running arj on GAMES.ARJ",
     {"arj", "not found"}},
    {"ArchiverFailing",
     [](Scene& s) { s.fake("arj", "exit 7\n"); },
     "L:\\GAMES.ARJ",
     "Error running arj on GAMES.ARJ",
     {"arj", "status 7"}},
    {"ArchiverKilledBySignal",
     [](Scene& s) { s.fake("arj", "kill -KILL $$\n"); },
     "L:\\GAMES.ARJ",
     "Error running arj on GAMES.ARJ",
     {"arj", "signal 9"},
     "GAMES.ARJ"},
    {"ArchiverKilledByTheTimeLimit",
     [](Scene& s) {
       // It damages the copy, then hangs; the sysop's limit, shortened.
       s.fake("arj", "printf damaged >> \"$2\"\nexec sleep 900\n");
       s.node.env()["PINWEX_ARCHIVER_TIME_LIMIT"] = "1";
     },
     "L:\\GAMES.ARJ",
     "Error running arj on GAMES.ARJ..Sending it unchanged",
     {"arj", "time limit reached", "stopped after 1 s"},
     "GAMES.ARJ"},
    {"CommentFileMissing",
     [](Scene& s) { std::filesystem::remove(s.c + "/PCB/GIFCOM.EXT"); },
     "L:\\PIC.GIF",
     "Cannot open GIFCOM.EXT..Bypassing",
     {"GIFCOM.EXT", "No such file or directory"}},
    {"DszPortNotOpenable",
     [](Scene& s) {
       s.com1 = s.node.root() / "no-such-tty";
       s.xmodem = {"2400"};
     },
     "L:\\README.TXT",
     "PINWEX: XModem Mode",
     {"no-such-tty", "No such file or directory"}},
    // The run goes on without the caller's line, as it always could.
    {"CallerLineNotOpenable",
     [](Scene& s) { s.com1 = s.node.root() / "no-such-tty"; },
     "L:\\README.TXT",
     "",
     {"opening the caller's line COM1", "no-such-tty", "No such file or directory"}},
    {"CallerLogMissing",
     [](Scene& s) { std::filesystem::remove(s.c + "/PCB/CALLER"); },
     "L:\\README.TXT",
     "Error opening Caller Log-Bypassing",
     {"Caller Log", "CALLER", "No such file or directory"}},
    // The run goes on without a screen, so the console shows nothing.
    {"StatusScreenNotOpenable",
     [](Scene& s) { s.node.env()["PINWEX_SCREEN"] = s.node.root() / "no-such-screen"; },
     "L:\\README.TXT",
     "",
     {"status screen", "no-such-screen", "No such file or directory"}},
    {"PcboardSysMissing",
     [](Scene& s) { std::filesystem::remove(s.node.home() + "/PCBOARD.SYS"); },
     "L:\\README.TXT",
     "Error reading PCBOARD.SYS..Bypassing",
     {"PCBOARD.SYS", "pcboard.sys", "No such file or directory"}},
};

// Every case starts from the same files on the CD.
struct WithFiles {
  FailureCase operator()(FailureCase c) const {
    auto prepare = c.prepare;
    c.prepare = [prepare](Scene& s) {
      write_file(s.l + "/UTIL.ZIP", "not really a zip");
      write_file(s.l + "/GAMES.ARJ", "not really an arj");
      write_file(s.l + "/PIC.GIF", std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14));
      write_file(s.l + "/README.TXT", "read me");
      prepare(s);
    };
    return c;
  }
};

std::vector<FailureCase> all_cases() {
  std::vector<FailureCase> out;
  for (const FailureCase& c : failure_cases) out.push_back(WithFiles{}(c));
  return out;
}

INSTANTIATE_TEST_SUITE_P(Causes, FailureDiagnostics, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                           return std::string(info.param.name);
                         });

// A failed COPY into TEMP says so in one sentence: the file, and why it
// could not be read, as the system or the drive map said it. The whole
// diagnostics of the run are these lines, after the time.
TEST(CopyDiagnostics, OneSentenceNamesTheFileAndTheCause) {
  const struct {
    const char* what;
    std::function<void(Scene&)> prepare;
    std::string file;
    std::string line;  // a pattern for the whole line after the time
  } cases[] = {
      {"the file is not on the CD", [](Scene&) {}, "L:\\UTIL\\NOPE.ZIP",
       R"(pinwex\[node 1\]: copying L:\\UTIL\\NOPE\.ZIP to TEMP: cannot open: )"
       R"(/\S+/drive_L/UTIL/NOPE\.ZIP: No such file or directory)"},
      {"the CD's drive is not mapped",
       [](Scene& s) {
         s.unset.push_back("DOSDRIVE_L");
         s.node.env().erase("DOSDRIVE_L");
       },
       "L:\\UTIL\\NOPE.ZIP",
       R"(pinwex\[node 1\]: copying L:\\UTIL\\NOPE\.ZIP to TEMP: unmapped drive: )"
       R"(L:\\UTIL\\NOPE\.ZIP \(DOSDRIVE_L is not set\))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir diag_dir;
    ::chmod(diag_dir.path().c_str(), 0777);
    const std::string diag = diag_dir / "pinwex-diagnostics.log";
    const FailureCase run = {c.what,
                             [&c](Scene& s) {
                               make_dirs(s.l + "/UTIL");
                               c.prepare(s);
                             },
                             c.file,
                             "",
                             {}};
    const RunRecord o = run_case(run, diag);
    EXPECT_NE(o.console.find("Error copying " + c.file + " to TEMP..Bypassing"), std::string::npos)
        << o.console;
    const auto lines = testsupport::diagnostics_lines(read_file(diag));
    ASSERT_EQ(lines.size(), 1u) << read_file(diag);
    EXPECT_TRUE(lines[0].well_formed) << lines[0].whole;
    EXPECT_TRUE(std::regex_match(lines[0].without_time(), std::regex(c.line))) << lines[0].whole;
  }
}

// Asked alone, --help and --version answer on standard output with status
// 0; any other use is a run, with the usage text when it is short.
TEST(CommandLine, HelpAndVersionAnswerAndOtherUsesStayAsTheyWere) {
  const std::string usage =
      "Usage: PINWEX <PINWEX.CFG> <node> <file | @> <COM port> [speed [protocol]]\n";
  const struct {
    const char* program;
    std::vector<std::string> args;
    int code;
    std::string starts;  // what standard output starts with
    bool whole;          // and is exactly
  } cases[] = {
      {"pinwex", {"--help"}, 0, usage, false},
      {"pinwex", {"--version"}, 0, "pinwex " PINWEX_VERSION "\n", true},
      {"pwxsetup", {"--help"}, 0, "Usage: pwxsetup [--edit]\n", false},
      {"pwxsetup", {"--version"}, 0, "pwxsetup " PINWEX_VERSION "\n", true},
      {"pinwex", {}, 1, usage, true},
      {"pinwex", {"PINWEX.CFG", "1", "@"}, 1, usage, true},
      {"pinwex", {"--help", "1", "@"}, 1, usage, true},
  };
  for_each_row(cases, [&](const auto& c) {
    std::string what = c.program;
    for (const auto& a : c.args) what += " " + a;
    Process p;
    p.argv = {testsupport::program(c.program)};
    p.argv.insert(p.argv.end(), c.args.begin(), c.args.end());
    const Result r = testsupport::run(p);
    EXPECT_EQ(r.exit_code, c.code) << what;
    EXPECT_EQ(r.err, "") << what;
    if (c.whole) {
      EXPECT_EQ(r.out, c.starts) << what;
    } else {
      EXPECT_EQ(r.out.rfind(c.starts, 0), 0u) << what << ":\n" << r.out;
      EXPECT_GT(r.out.size(), c.starts.size() + 100) << what;
    }
  });
}

// The system log mode, watched without a journal: pinwex runs in a mount
// namespace of its own where /dev/log is a socket the test reads.
TEST(SyslogDiagnostics, LinesGoToTheSystemLogUnderIdentPinwexAndNoFile) {
  TempDir t;
  Scene s;
  write_file(s.l + "/README.TXT", "read me");
  std::filesystem::remove(s.node.home() + "/PCBOARD.SYS");
  s.node.config(s.lines);
  const auto before = tree_of(s.node.root().path());
  const std::string script =
      "mount --make-rprivate / 2>/dev/null || exit 90\n"
      "mkdir -p \"$T/olddev\" && mount --rbind /dev \"$T/olddev\" || exit 90\n"
      "mount -t tmpfs tmpfs /dev || exit 90\n"
      "for n in null zero urandom; do touch /dev/$n && mount --bind \"$T/olddev/$n\" /dev/$n; "
      "done\n"
      "socat -u UNIX-RECV:/dev/log OPEN:\"$T/syslog.txt\",creat,append & reader=$!\n"
      "i=0; while [ ! -S /dev/log ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n"
      "\"$@\"; rc=$?\n"
      "i=0; while [ ! -s \"$T/syslog.txt\" ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); "
      "done\n"
      "kill $reader\n"
      "exit $rc\n";
  Process p;
  p.argv = {"/usr/bin/unshare",
            "-m",
            "/bin/sh",
            "-c",
            script,
            "sh",
            testsupport::program("pinwex"),
            "PINWEX.CFG",
            "1",
            "L:\\README.TXT",
            "3"};
  p.cwd = s.node.home();
  p.env = s.node.env();
  p.env.erase("COMSPEC");
  p.unset = {"COMSPEC"};
  p.env["T"] = t.path();
  p.env["PINWEX_DIAGNOSTICS"] = "syslog";
  const Result r = testsupport::run(p);
  if (r.exit_code == 90 || (r.exit_code == 1 && r.out.empty())) {
    GTEST_SKIP() << "no mount namespace here to watch /dev/log: " << r.err;
  }
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Error reading PCBOARD.SYS..Bypassing"), std::string::npos) << r.out;
  const std::string got = read_file(t / "syslog.txt");
  // LOG_USER | LOG_WARNING, ident pinwex with the process id.
  EXPECT_TRUE(std::regex_search(
      got, std::regex(R"(<12>.* pinwex\[[0-9]+\]: pinwex\[node 1\]: reading PCBOARD\.SYS: )"
                      R"(cannot open: pcboard\.sys: No such file or directory)")))
      << got;
  // No file named by the word, nothing new beside what the run always writes.
  auto after = tree_of(s.node.root().path());
  EXPECT_EQ(after.count("node/syslog"), 0u);
  after.erase("node/pinwex.lst");
  after.erase("node/PINWEX.LCK");  // the node lock beside PINWEX.CFG
  for (const auto& [name, bytes] : before) {
    if (name != "drive_C/PCB/CALLER") {
      EXPECT_EQ(after[name], bytes) << name;
    }
  }
  EXPECT_EQ(after.size(), before.size());
}

}  // namespace
