// One download per node: pinwex refuses a node whose lock another run
// holds, `pinwex --hold-node` hands out free nodes and keeps the lock for
// everything it starts, and the queries node scripts ask instead of
// reading PINWEX.CFG themselves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/eventually.hpp"
#include "tests/support/node.hpp"
#include "tests/support/shell_quote.hpp"
#include "tests/support/table.hpp"

namespace {

using testsupport::for_each_row;
using testsupport::sh_quoted;
using namespace std::chrono_literals;
using testsupport::file_exists;
using testsupport::NodeFolder;
using testsupport::Process;
using testsupport::read_file;
using testsupport::Result;
using testsupport::write_file;
using testsupport::write_script;

// Resolves symlinks and relative parts with realpath; if that fails (for example, the file does
// not exist), the path comes back unchanged, so the comparison then fails on the text itself.
std::string real(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : path;
}

// A run of `pinwex --hold-node CFG NODES` in the background whose command
// notes the node it got in `ready` and holds it until released.
class Holder {
 public:
  // Creates the release FIFO, then starts the holder with a trailing `&`, so `run` returns at once
  // while pinwex keeps its node. The held command writes $PINWEX_NODE to a .tmp file and renames
  // it to `ready`, so `node()` never sees a half-written number. It then blocks reading the FIFO
  // until `release()` writes to it. `timeout 60` bounds a holder that is never released.
  Holder(NodeFolder& node, const std::string& nodes, const std::string& name) : node_(node) {
    ready_ = node.root() / (name + ".ready");
    release_ = node.root() / (name + ".release");
    ::mkfifo(release_.c_str(), 0600);
    Process p;
    const std::string body = "echo \"$PINWEX_NODE\" > " + sh_quoted(ready_ + ".tmp") + " && mv " +
                             sh_quoted(ready_ + ".tmp") + " " + sh_quoted(ready_) +
                             " && read x < " + sh_quoted(release_);
    p.argv = {"/bin/sh", "-c",
              "timeout 60 " + sh_quoted(testsupport::program("pinwex")) +
                  " --hold-node PINWEX.CFG " + nodes + " sh -c " + sh_quoted(body) +
                  " </dev/null >/dev/null 2>&1 &"};
    p.cwd = node.home();
    p.env = node.env();
    // Neither a lock nor a node number from the environment running the test reaches the holder,
    // so it has to pick its node itself.
    p.unset = {"PINWEX_NODE_LOCK", "PINWEX_NODE"};
    testsupport::run(p);
  }
  // Releasing here means a failed assertion does not leave the background holder waiting out its
  // 60-second timeout.
  ~Holder() { release(); }

  // The node it holds, once it holds one.
  std::string node() const {
    // Polls for up to 30s and returns only the first line, so "1\n" gives "1". If the file never
    // fills, the result is empty and the caller's ASSERT_EQ fails.
    std::string text;
    testsupport::eventually(
        [&] {
          text = read_file(ready_);
          return !text.empty();
        },
        30s);
    return text.substr(0, text.find('\n'));
  }

  // `released_` makes the destructor's call a no-op after an explicit release, so the FIFO is
  // written at most once.
  void release() {
    if (released_) return;
    released_ = true;
    std::ofstream(release_) << "go\n";
  }

 private:
  NodeFolder& node_;
  std::string ready_;
  std::string release_;
  bool released_ = false;
};

// One configured node folder with TEMP1 and TEMP2, a one-file download list, graphics flag N, no
// screen and a diagnostics log whose text the refusal checks search.
struct LockedNode {
  NodeFolder node;
  std::string diagnostics;

  LockedNode() {
    testsupport::make_dirs(node.drive('F') + "/TEMP1");
    testsupport::make_dirs(node.drive('F') + "/TEMP2");
    const std::string c = node.drive('C');
    testsupport::make_dirs(c + "/PCB");
    testsupport::make_dirs(c + "/DL");
    write_file(c + "/PCB/CALLER1", "");
    write_file(c + "/PCB/CALLER2", "");
    write_file(c + "/DL/README.TXT", "readme\r\n");
    node.config(NodeFolder::default_lines());
    node.graphics_flag('N');
    node.list("C:\\DL\\README.TXT\r\n");
    diagnostics = node.root() / "diagnostics.log";
    node.env()["PINWEX_DIAGNOSTICS"] = diagnostics;
    node.env()["PINWEX_SCREEN"] = "none";
  }

  // Removing pinwex.lst first means a list written by an earlier case or run cannot pass for this
  // run's output.
  Result run(const std::string& mn) {
    ::unlink((node.home() + "/pinwex.lst").c_str());
    Process p;
    p.argv = {"/usr/bin/timeout", "60", testsupport::program("pinwex"), "PINWEX.CFG", mn, "@", "0"};
    p.cwd = node.home();
    p.env = node.env();
    p.unset = {"PINWEX_NODE_LOCK", "PINWEX_NODE", "COMSPEC"};
    return testsupport::run(p);
  }
};

// While a holder keeps node 1, "1" and "01" are both refused, so node numbers are compared by
// value. The refusal message repeats the spelling as typed. Node 2 runs normally and writes its
// list.
TEST(NodeLock, RunRefusedWhileAnotherHoldsItsNode) {
  LockedNode n;
  {
    Holder holder(n.node, "1", "first");
    ASSERT_EQ(holder.node(), "1");
    struct Case {
      const char* mn;
      int exit_code;
    } cases[] = {{"1", 3}, {"01", 3}, {"2", 0}};
    for_each_row(cases, [&](const Case& c) {
      const Result r = n.run(c.mn);
      EXPECT_EQ(r.exit_code, c.exit_code) << c.mn << "\n" << r.out << r.err;
      if (c.exit_code == 3) {
        EXPECT_EQ(r.out,
                  std::string("Node ") + c.mn + " is in use by another download...Exiting\n");
        EXPECT_FALSE(file_exists(n.node.home() + "/pinwex.lst")) << c.mn;
        EXPECT_NE(read_file(n.diagnostics)
                      .find(std::string("node ") + c.mn + " is in use: another run holds its lock"),
                  std::string::npos)
            << read_file(n.diagnostics);
      } else {
        EXPECT_EQ(read_file(n.node.home() + "/pinwex.lst"), "C:\\DL\\README.TXT\r\n") << c.mn;
      }
    });
  }
  // Released when its holder ends: the node is free again.
  const auto end = std::chrono::steady_clock::now() + 30s;
  // Leaving the block released the holder, but the lock frees only once its background process has
  // ended, so the run is retried until it stops returning 3 or 30s pass.
  Result r = n.run("1");
  while (r.exit_code == 3 && std::chrono::steady_clock::now() < end) r = n.run("1");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(read_file(n.node.home() + "/pinwex.lst"), "C:\\DL\\README.TXT\r\n");
}

// Everything the holder starts shares its lock: pinwex under the node's
// script runs on the node the script holds.
TEST(NodeLock, RunUnderItsNodesHolderGoesOn) {
  LockedNode n;
  Process p;
  // Inside `sh -c`, $0 is the pinwex path passed last. The echoed status is needed because the
  // outer exit code is the echo's: only "status 0" proves the inner pinwex ran on the held node 2.
  p.argv = {"/usr/bin/timeout",
            "60",
            testsupport::program("pinwex"),
            "--hold-node",
            "PINWEX.CFG",
            "2",
            "/bin/sh",
            "-c",
            "\"$0\" PINWEX.CFG \"$PINWEX_NODE\" @ 0; echo \"status $?\"",
            testsupport::program("pinwex")};
  p.cwd = n.node.home();
  p.env = n.node.env();
  p.unset = {"PINWEX_NODE_LOCK", "PINWEX_NODE", "COMSPEC"};
  const Result r = testsupport::run(p);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("status 0"), std::string::npos) << r.out << r.err;
  EXPECT_EQ(read_file(n.node.home() + "/pinwex.lst"), "C:\\DL\\README.TXT\r\n");
}

// Callers at once get different nodes; with every node taken the next
// is told so and nothing is run.
TEST(NodeLock, HoldNodeHandsOutFreeNodes) {
  LockedNode n;
  // The second holder is started only after the first reports node 1, so the expected order 1 then
  // 2 is certain.
  Holder first(n.node, "1-2", "first");
  ASSERT_EQ(first.node(), "1");
  Holder second(n.node, "1-2", "second");
  ASSERT_EQ(second.node(), "2");
  Process p;
  p.argv = {"/usr/bin/timeout", "60",         testsupport::program("pinwex"),
            "--hold-node",      "PINWEX.CFG", "1-2",
            "/bin/sh",          "-c",         "echo ran"};
  p.cwd = n.node.home();
  p.env = n.node.env();
  p.unset = {"PINWEX_NODE_LOCK", "PINWEX_NODE"};
  // With nodes 1 and 2 both held, pinwex exits 3, prints only the refusal to stderr and never runs
  // `echo ran`.
  Result r = testsupport::run(p);
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "pinwex: every node from 1 to 2 is in use\n");
  first.release();
  // After the release the same command is retried until the first holder's process has gone and
  // node 1 frees, up to 30s.
  const auto end = std::chrono::steady_clock::now() + 30s;
  do {
    r = testsupport::run(p);
  } while (r.exit_code == 3 && std::chrono::steady_clock::now() < end);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "ran\n");
}

// A command that cannot be started is named with the system's reason,
// and its node is free again at once.
TEST(NodeLock, HoldNodeSaysWhyItsCommandCannotRun) {
  LockedNode n;
  Process p;
  // NOPROG does not exist. The result is exit 127 with the system's reason, and `n.run("1")` right
  // after succeeds without retrying, so the lock was dropped at once.
  p.argv = {"/usr/bin/timeout", "60", testsupport::program("pinwex"), "--hold-node",
            "PINWEX.CFG",       "1",  n.node.root() / "NOPROG"};
  p.cwd = n.node.home();
  p.env = n.node.env();
  p.unset = {"PINWEX_NODE_LOCK", "PINWEX_NODE"};
  const Result r = testsupport::run(p);
  EXPECT_EQ(r.exit_code, 127);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "pinwex: cannot run " + (n.node.root() / "NOPROG") + ": No such file or directory\n");
  const Result after = n.run("1");
  EXPECT_EQ(after.exit_code, 0) << after.err;
}

TEST(NodeQueries, AnswersAndRefusals) {
  NodeFolder node;
  const std::string f = node.drive('F');
  auto lines = NodeFolder::default_lines();
  node.config(lines);
  lines[3] = "/srv/temp/T";
  write_file(node.home() + "/HOST.CFG", "");
  {
    std::string bytes;
    for (const auto& l : lines) bytes += l + "\r\n";
    write_file(node.home() + "/HOST.CFG", bytes);
  }
  const std::string tools = node.root() / "tools";
  testsupport::make_dirs(tools);
  // An empty script named Dsz; the case asking for DSZ with `tools` on PATH expects this file, so
  // the lookup matches names regardless of case.
  write_script(tools + "/Dsz", "");
  struct Case {
    std::vector<std::string> args;
    std::string path;  // PATH
    bool drive_f;
    int exit_code;
    std::string out;
    std::string err;
  } cases[] = {
      {{"--temp-folder", "PINWEX.CFG", "2"}, "/usr/bin:/bin", true, 0, f + "/TEMP2\n", ""},
      {{"--temp-folder", "PINWEX.CFG", "12 "}, "/usr/bin:/bin", true, 0, f + "/TEMP12\n", ""},
      {{"--temp-folder", "HOST.CFG", "3"}, "/usr/bin:/bin", false, 0, "/srv/temp/T3\n", ""},
      {{"--temp-folder", "PINWEX.CFG", "2"},
       "/usr/bin:/bin",
       false,
       1,
       "",
       "pinwex: TEMP folder F:\\TEMP2: unmapped drive: F:\\TEMP2 (DOSDRIVE_F is not set)\n"},
      {{"--temp-folder", "PINWEX.CFG", "1x"},
       "/usr/bin:/bin",
       true,
       1,
       "",
       "pinwex: invalid node number \"1x\": 1 to 3 digits\n"},
      {{"--temp-folder", "NONE.CFG", "1"}, "/usr/bin:/bin", true, 1, "", "*NONE.CFG*"},
      {{"--temp-folder", "PINWEX.CFG"},
       "/usr/bin:/bin",
       true,
       1,
       "",
       "pinwex: usage: pinwex --temp-folder PINWEX.CFG NODE\n"},
      {{"--program", "DSZ"}, tools + ":/usr/bin:/bin", true, 0, tools + "/Dsz\n", ""},
      {{"--program", "DSZ"},
       "/usr/bin:/bin",
       true,
       0,
       real(testsupport::adapter("dsz")) + "\n",
       ""},
      {{"--program", "NOSUCH"},
       "/usr/bin:/bin",
       true,
       1,
       "",
       "pinwex: NOSUCH is found neither on PATH nor among the adapters\n"},
  };
  for_each_row(cases, [&](const Case& c) {
    Process p;
    p.argv = {testsupport::program("pinwex")};
    p.argv.insert(p.argv.end(), c.args.begin(), c.args.end());
    p.cwd = node.home();
    p.env = node.env();
    p.env["PATH"] = c.path;
    // Without DOSDRIVE_F in either the given map or the inherited environment, F: is unmapped and
    // pinwex names the missing variable.
    if (!c.drive_f) {
      p.env.erase("DOSDRIVE_F");
      p.unset.push_back("DOSDRIVE_F");
    }
    Result r = testsupport::run(p);
    // The trailing newline is cut, the path is resolved and the newline is put back, so a
    // symlinked answer matches the expected path, which also went through `real`.
    if (r.exit_code == 0 && c.args[0] == "--program")
      r.out = real(r.out.substr(0, r.out.size() - 1)) + "\n";
    // The label names the query and its first argument, e.g. "--temp-folder PINWEX.CFG".
    const std::string what = c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "");
    EXPECT_EQ(r.exit_code, c.exit_code) << what << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << what;
    // An expected error wrapped in '*' is a substring check: "*NONE.CFG*" needs only "NONE.CFG"
    // somewhere in stderr, and the rest of the message is not pinned.
    if (c.err.size() > 2 && c.err.front() == '*') {
      EXPECT_NE(r.err.find(c.err.substr(1, c.err.size() - 2)), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err, c.err) << what;
    }
  });
}

}  // namespace
