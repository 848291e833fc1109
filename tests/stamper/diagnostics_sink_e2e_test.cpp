// A diagnostics file that cannot be written, or syslog with no log socket,
// is said once on standard error with its cause, and the run goes on as it
// would; never on a standard error that is the caller's line.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/node.hpp"
#include "tests/support/read_until.hpp"
#include "tests/support/table.hpp"

namespace {

using testsupport::for_each_row;
using testsupport::NodeFolder;

// A run that records two causes (drive C: and F: are not mapped, so the
// start-up checks find the logo's and the TEMP folder unusable) and ends
// normally with an empty download list.
struct QuietNode {
  NodeFolder node;
  QuietNode() {
    node.config(NodeFolder::default_lines());
    node.list("");
  }
  testsupport::Process process(const std::string& diagnostics) {
    testsupport::Process p;
    p.argv = {testsupport::program("pinwex"), "PINWEX.CFG", "1", "@", "0"};
    p.cwd = node.home();
    p.env = node.env();
    p.env["PINWEX_DIAGNOSTICS"] = diagnostics;
    p.env["PINWEX_SCREEN"] = "none";
    p.unset = {"COMSPEC", "DOSDRIVE_C", "DOSDRIVE_F"};
    return p;
  }
};

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

const std::string complaint = "pinwex: PINWEX_DIAGNOSTICS=";

TEST(DiagnosticsSink, AFileThatCannotBeWrittenIsSaidOnceWithItsCause) {
  const struct {
    const char* what;
    std::string (*path)(const std::string& root);  // the value, made in `root`
    const char* cause;
    bool as_nobody;
    const char* untouched = nullptr;  // a file under `root` the run must not make
  } cases[] = {
      {"missing folder", [](const std::string& r) { return r + "/no/such/folder/diag.log"; },
       "cannot open: ", false},
      {"a folder", [](const std::string& r) { return r; }, "Is a directory", false},
      {"a link",
       [](const std::string& r) {
         testsupport::write_file(r + "/real.log", "");
         std::filesystem::create_symlink(r + "/real.log", r + "/link.log");
         return r + "/link.log";
       },
       "refused: ", false},
      // A folder on the way swapped for a link: the lines would go where
      // the link points.
      {"a linked folder",
       [](const std::string& r) {
         testsupport::make_dirs(r + "/elsewhere");
         std::filesystem::create_symlink(r + "/elsewhere", r + "/logs");
         return r + "/logs/diag.log";
       },
       "/logs: Too many levels of symbolic links", false, "elsewhere/diag.log"},
      {"a linked folder further up",
       [](const std::string& r) {
         testsupport::make_dirs(r + "/elsewhere/deeper");
         std::filesystem::create_symlink(r + "/elsewhere", r + "/var");
         return r + "/var/deeper/diag.log";
       },
       "refused: ", false, "elsewhere/deeper/diag.log"},
      {"no permission",
       [](const std::string& r) {
         testsupport::make_dirs(r + "/root-only");
         ::chmod((r + "/root-only").c_str(), 0755);
         return r + "/root-only/diag.log";
       },
       "Permission denied", true},
  };
  for_each_row(cases, [&](const auto& c) {
    QuietNode n;
    const std::string value = c.path(n.node.root().path());
    testsupport::Process p = n.process(value);
    if (c.as_nobody && ::geteuid() == 0) {
      for (const auto& e : std::filesystem::directory_iterator(n.node.root().path())) {
        if (e.path().filename() != "root-only") ::chmod(e.path().c_str(), 0777);
      }
      for (const auto& e : std::filesystem::directory_iterator(n.node.home())) {
        ::chmod(e.path().c_str(), 0666);
      }
      ::chmod(n.node.root().path().c_str(), 0755);
      p.argv.insert(p.argv.begin(),
                    {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
    } else if (c.as_nobody) {
      ::chmod((n.node.root().path() + "/root-only").c_str(), 0555);
    }
    const auto r = testsupport::run(p);
    EXPECT_EQ(r.exit_code, 0) << r.err;  // the run goes on
    EXPECT_EQ(count(r.err, complaint), 1u) << r.err;
    EXPECT_NE(r.err.find(complaint + value + ": the diagnostics cannot be recorded: "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(c.cause), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("; going on without them\n"), std::string::npos) << r.err;
    if (c.untouched) {
      EXPECT_FALSE(std::filesystem::exists(n.node.root().path() + "/" + c.untouched));
    }
  });
}

TEST(DiagnosticsSink, AWritableFileGetsTheLinesAndNothingIsSaid) {
  // Plain folders on the way, named from the root or from the node's
  // folder, with "." and doubled slashes.
  for (const char* value :
       {"/plain/deeper/diag.log", "/./plain//deeper/diag.log", "./logs/../logs/diag.log"}) {
    SCOPED_TRACE(value);
    QuietNode n;
    testsupport::make_dirs(n.node.root() / "plain/deeper");
    testsupport::make_dirs(n.node.home() + "/logs");
    // A value starting with "./" is taken in the node's folder, where the
    // program runs.
    const bool relative = value[0] == '.';
    const std::string named = relative ? std::string(value) : n.node.root().path() + value;
    const std::string log = relative ? n.node.home() + "/logs/diag.log"
                                     : n.node.root().path() + "/plain/deeper/diag.log";
    const auto r = testsupport::run(n.process(named));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err.find(complaint), std::string::npos) << r.err;
    EXPECT_GE(count(testsupport::read_file(log), "pinwex[node 1]: setting check"), 2u)
        << testsupport::read_file(log);
  }
  QuietNode n;
  const std::string log = n.node.root() / "diag.log";
  const auto r = testsupport::run(n.process(log));
  // PCBOARD.SYS is missing: the caller-log line before the configuration
  // says why it has no path.
  EXPECT_NE(testsupport::read_file(log).find(
                "pinwex[node 1]: opening the Caller Log: its path is not loaded yet (PINWEX.CFG "
                "is read later), or line 5 of PINWEX.CFG is empty\n"),
            std::string::npos)
      << testsupport::read_file(log);
}

TEST(DiagnosticsSink, SyslogWithoutALogSocketIsSaidOnce) {
  QuietNode n;
  testsupport::Process p = n.process("syslog");
  if (std::filesystem::exists("/dev/log")) {
    // A log socket here: hide it behind an empty file in a mount
    // namespace of the run's own.
    const std::string empty = n.node.root() / "no-socket";
    testsupport::write_file(empty, "");
    std::vector<std::string> wrap = {"/usr/bin/unshare",
                                     "-m",
                                     "--propagation",
                                     "private",
                                     "/bin/sh",
                                     "-c",
                                     "mount --bind \"$0\" /dev/log && exec \"$@\"",
                                     empty};
    p.argv.insert(p.argv.begin(), wrap.begin(), wrap.end());
  }
  const auto r = testsupport::run(p);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(count(r.err, complaint), 1u) << r.err;
  EXPECT_NE(r.err.find(complaint + "syslog: the diagnostics cannot be recorded: cannot open: "
                                   "/dev/log: "),
            std::string::npos)
      << r.err;
}

TEST(DiagnosticsSink, NothingIsSaidOnAStandardErrorThatIsTheCallersLine) {
  QuietNode n;
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  testsupport::Process p = n.process(n.node.root() / "no/folder/diag.log");
  // The caller's line is descriptor K, and standard error is K too.
  const std::string k = std::to_string(sv[1]);
  p.env["DOSCOM1"] = "fd:" + k;
  p.argv[4] = "1";
  p.argv.insert(p.argv.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&" + k});
  p.keep_fds = {sv[1]};
  const auto r = testsupport::run(p);
  ::close(sv[1]);
  const std::string caller = testsupport::read_queued(sv[0]);
  ::close(sv[0]);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(caller.find("One moment please"), std::string::npos) << caller;
  EXPECT_EQ(caller.find("PINWEX_DIAGNOSTICS"), std::string::npos) << caller;
  EXPECT_EQ(r.err.find("PINWEX_DIAGNOSTICS"), std::string::npos) << r.err;
}

}  // namespace
