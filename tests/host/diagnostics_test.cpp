// The sysop's diagnostic log: one line per cause with the time, the node,
// the program and the cause; several processes appending at once never
// tear a line; a lock held by another node is waited for; off when the
// variable is unset.
#include "platform/host/diagnostics.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/failure.hpp"
#include "tests/support/diagnostics_capture.hpp"
#include "tests/support/node.hpp"

namespace {

using testsupport::diagnostics_lines;
using testsupport::file_exists;
using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

// Diagnostics as a test sets them, put back afterwards.
class Diagnostics : public ::testing::Test {
 protected:
  TempDir dir_;
  testsupport::DiagnosticsCapture diagnostics_;
};

TEST_F(Diagnostics, OneLinePerCauseWithTimeNodeProgramAndCause) {
  const std::string log = dir_ / "diag.log";
  write_file(log, "kept from before\n");
  diagnostics_.to(log, "pinwex", "7");
  host::diagnose("copying L:\\GAMES\\X.ARJ to TEMP",
                 host::Failure{host::Failure::Kind::unmapped_drive, 0, 0, "F:\\TEMP7"});
  host::diagnose("running arj on X.ARJ",
                 host::Failure{host::Failure::Kind::signalled, 0, 9, "arj"});
  host::diagnose("a cause\nthat spans\r\nlines and \x1b[2J clears screens");
  host::diagnose(
      "C1 \xc2\x9b"
      "2J and \x9b"
      "2J stopped, M\xc3\x9cLLER kept");
  diagnostics_.to(log, "pwxsetup", "");
  host::diagnose("creating the TEMP folder F:\\TEMP1",
                 host::Failure::of_errno(host::Failure::Kind::open_failed, 13, "/srv/f/TEMP1"));

  const auto lines = diagnostics_lines(read_file(log));
  ASSERT_EQ(lines.size(), 6u) << read_file(log);
  EXPECT_EQ(lines[0].whole, "kept from before");
  const struct {
    const char* program;
    const char* node;
    const char* cause;
  } want[] = {
      {"pinwex", "7",
       "copying L:\\GAMES\\X.ARJ to TEMP: unmapped drive: F:\\TEMP7 (DOSDRIVE_F is not set)"},
      {"pinwex", "7", "running arj on X.ARJ: killed by signal: arj ended by signal 9 (Killed)"},
      {"pinwex", "7", "a cause that spans  lines and ?[2J clears screens"},
      {"pinwex", "7", "C1 ?2J and ?2J stopped, M\xc3\x9cLLER kept"},
      {"pwxsetup", "-",
       "creating the TEMP folder F:\\TEMP1: cannot open: /srv/f/TEMP1: Permission denied"},
  };
  for (std::size_t i = 0; i < std::size(want); ++i) {
    const auto& line = lines[i + 1];
    ASSERT_TRUE(line.well_formed) << line.whole;
    EXPECT_EQ(line.program, want[i].program) << line.whole;
    EXPECT_EQ(line.node, want[i].node) << line.whole;
    EXPECT_EQ(line.cause, want[i].cause) << line.whole;
  }
  // The time is now, in local time.
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  char day[16];
  std::strftime(day, sizeof day, "%Y-%m-%d", &tm);
  EXPECT_EQ(lines[1].time.substr(0, 10), day);
}

TEST_F(Diagnostics, OffUnlessTheVariableSaysWhere) {
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(value ? "empty" : "unset");
    diagnostics_.set(value, "pinwex", "1");
    EXPECT_FALSE(host::diagnostics_on());
    // Run in an empty folder: nothing may appear in it.
    const std::string here = dir_ / "empty";
    testsupport::make_dirs(here);
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(::chdir(here.c_str()), 0);
    host::diagnose("nothing to record", host::Failure{host::Failure::Kind::not_found, 0, 0, "arj"});
    host::diagnose("nor this");
    ASSERT_EQ(::chdir(old), 0);
    EXPECT_TRUE(std::filesystem::is_empty(here));
  }
  // A folder, a FIFO or a link where the file should be: nothing written
  // through it and no wait.
  testsupport::make_dirs(dir_ / "folder");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  write_file(dir_ / "target", "");
  ASSERT_EQ(::symlink((dir_ / "target").c_str(), (dir_ / "link").c_str()), 0);
  for (const char* name : {"folder", "fifo", "link"}) {
    SCOPED_TRACE(name);
    diagnostics_.to(dir_ / name, "pinwex", "1");
    EXPECT_TRUE(host::diagnostics_on());
    // An open that waited for a reader would hang here until the test's
    // time limit ends it.
    host::diagnose("should go nowhere");
  }
  EXPECT_EQ(read_file(dir_ / "target"), "");
}

// Eight processes (nodes) append long lines to one log at once: every
// line arrives whole, none is lost.
TEST_F(Diagnostics, NodesSharingTheLogNeverTearALine) {
  const std::string log = dir_ / "shared.log";
  constexpr int nodes = 8, per_node = 200;
  const std::string filler(3000, 'x');  // past PIPE_BUF, past a small write
  std::vector<pid_t> children;
  for (int node = 1; node <= nodes; ++node) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      diagnostics_.to(log, "pinwex", std::to_string(node));
      for (int i = 0; i < per_node; ++i) {
        host::diagnose("cause " + std::to_string(i) + " " + filler);
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const auto lines = diagnostics_lines(read_file(log));
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(nodes * per_node));
  std::set<std::pair<std::string, std::string>> seen;
  for (const auto& line : lines) {
    ASSERT_TRUE(line.well_formed) << line.whole.substr(0, 120);
    const std::string& cause = line.cause;
    ASSERT_EQ(cause.substr(cause.size() - filler.size()), filler) << line.whole.substr(0, 120);
    seen.insert({line.node, cause.substr(0, cause.find(' ', 6))});
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(nodes * per_node));
}

// A node on another host holds the lock (as the caller log's writers do):
// the line waits for it, then arrives.
TEST_F(Diagnostics, WaitsForALockHeldByAnotherNode) {
  const std::string log = dir_ / "locked.log";
  write_file(log, "");
  const int fd = ::open(log.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(fd, F_SETLK, &fl), 0);

  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    diagnostics_.to(log, "pinwex", "2");
    host::diagnose("after the lock");
    ::_exit(0);
  }
  // The handshake: the child is seen asleep between tries of the lock (it
  // sleeps nowhere else), alive, and with nothing written yet.
  int status = 0;
  bool waiting = false;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!waiting && std::chrono::steady_clock::now() < give_up) {
    ASSERT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "did not wait for the lock";
    waiting =
        read_file("/proc/" + std::to_string(pid) + "/wchan").find("nanosleep") != std::string::npos;
    if (!waiting) std::this_thread::yield();
  }
  ASSERT_TRUE(waiting) << "never seen waiting for the lock";
  EXPECT_EQ(read_file(log), "");
  fl.l_type = F_UNLCK;
  ASSERT_EQ(::fcntl(fd, F_SETLK, &fl), 0);
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::close(fd);
  const auto lines = diagnostics_lines(read_file(log));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].without_time(), "pinwex[node 2]: after the lock") << lines[0].whole;
}

}  // namespace
