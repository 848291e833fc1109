// Faults of the node's world: nothing is lost and the run ends as it should.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>

#include "tests/support/node.hpp"
#include "tests/support/read_until.hpp"

namespace {

using testsupport::file_exists;
using testsupport::make_dirs;
using testsupport::NodeFolder;
using testsupport::read_file;
using testsupport::write_file;
using testsupport::write_script;

class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    cd_ = node_.drive('L');
    const std::string hd = node_.drive('C');
    make_dirs(hd + "/PCB");
    write_file(hd + "/PCB/LOGO.TXT", "Downloaded from Test BBS\r\n");
    write_file(hd + "/PCB/AD.TXT", "Test BBS ad\r\n");
    tmp_ = node_.drive('F');
    make_dirs(tmp_ + "/TEMP1");
    node_.graphics_flag('N');
  }
  // Runs pinwex with the files it writes limited to `kib` KiB, as on a
  // nearly full TEMP drive.
  testsupport::Result pinwex_with_file_limit(int kib, const std::vector<std::string>& args) {
    testsupport::Process p;
    p.argv = {"/bin/sh", "-c", "ulimit -f " + std::to_string(kib * 2) + "; exec \"$0\" \"$@\"",
              testsupport::program("pinwex")};
    p.argv.insert(p.argv.end(), args.begin(), args.end());
    p.cwd = node_.home();
    p.env = node_.env();
    p.env.erase("COMSPEC");
    p.unset.push_back("COMSPEC");
    return testsupport::run(p);
  }
  NodeFolder node_;
  std::string cd_, tmp_;
};

TEST_F(Faults, TempDriveFullDuringCopySendsTheOriginal) {
  const std::string big(200 * 1024, 'b');
  write_file(cd_ + "/BIG.TXT", big);
  write_file(cd_ + "/SMALL.TXT", "small");
  auto lines = NodeFolder::default_lines();
  lines[10] = "Y";  // copy any format
  node_.config(lines);
  node_.list("L:\\BIG.TXT\r\nL:\\SMALL.TXT\r\n");
  const auto r = pinwex_with_file_limit(64, {"PINWEX.CFG", "1", "@", "3"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(node_.read("pinwex.lst"), "L:\\BIG.TXT\r\nF:\\TEMP1\\SMALL.TXT\r\n");
  EXPECT_NE(r.out.find("Error copying L:\\BIG.TXT to TEMP..Bypassing"), std::string::npos) << r.out;
  // No half copy is left to fill the drive or to be sent by mistake.
  EXPECT_FALSE(file_exists(tmp_ + "/TEMP1/BIG.TXT"));
  EXPECT_EQ(read_file(cd_ + "/BIG.TXT"), big);
  EXPECT_EQ(read_file(tmp_ + "/TEMP1/SMALL.TXT"), "small");
}

// A fake archiver first on PATH, written by the test.
std::string fake_program(const std::string& dir, const std::string& name, const std::string& body) {
  make_dirs(dir);
  const std::string path = dir + "/" + name;
  write_script(path, body);
  return path;
}

TEST_F(Faults, PinwexListFullHalfWayKeepsEveryFinishedEntryWhole) {
  auto lines = NodeFolder::default_lines();
  lines[4] = "@";  // no caller log: only PINWEX.LST meets the limit
  node_.config(lines);
  std::string list, want;
  for (int i = 0; i < 100; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "C:\\DL\\FILE_%03d.TXT", i);
    list += std::string(name) + "\r\n";
    if (i < 51) want += std::string(name) + "\r\n";  // 51 lines of 20 bytes fit in 1 KiB
  }
  node_.list(list);
  const auto r = pinwex_with_file_limit(1, {"PINWEX.CFG", "1", "@", "3"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(node_.read("pinwex.lst"), want);
  std::string failures;
  // No screen: each message on its line.
  for (int i = 51; i < 100; ++i) failures += "Error opening PINWEX.LST\n";
  EXPECT_EQ(r.out, failures);
}

TEST_F(Faults, CallerLogFolderRemovedMidRun) {
  const std::string hd = node_.env()["DOSDRIVE_C"];
  make_dirs(hd + "/LOG");
  write_file(hd + "/LOG/CALLER", "");
  write_file(cd_ + "/UTIL.ZIP", "zip bytes");
  auto lines = NodeFolder::default_lines();
  lines[4] = "C:\\LOG\\CALLER";
  node_.config(lines);
  node_.list("L:\\UTIL.ZIP\r\nC:\\DL\\NOTES.TXT\r\n");
  // The archiver's run is when the log's folder goes away.
  const std::string bin =
      fake_program(node_.root() / "bin", "pkzip", "rm -rf \"$LOGDIR\"\nexit 0\n");
  const auto r =
      node_.pinwex({"PINWEX.CFG", "1", "@", "3"},
                   {{"PATH", node_.root() / "bin:/usr/bin:/bin"}, {"LOGDIR", hd + "/LOG"}});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(node_.read("pinwex.lst"), "F:\\TEMP1\\UTIL.ZIP\r\nC:\\DL\\NOTES.TXT\r\n");
  EXPECT_EQ(r.out, "Error opening Caller Log-Bypassing\nError opening Caller Log-Bypassing\n");
  EXPECT_FALSE(file_exists(hd + "/LOG"));  // never created by pinwex
}

// Waits for the archiver's first word: its process id, written to the FIFO
// `path` as it starts. 0 when none came within `timeout`.
pid_t archiver_started(const std::string& path, std::chrono::seconds timeout) {
  const std::string said = testsupport::read_path_until(path, "\n", timeout);
  return said.find('\n') == std::string::npos ? 0 : std::atoi(said.c_str());
}

// True once the process behind `pidfd` has ended, waiting at most
// `timeout`. A process descriptor names that one process: a number reused
// by another meanwhile cannot pass for it.
bool ended_within(int pidfd, std::chrono::seconds timeout) {
  pollfd p{pidfd, POLLIN, 0};
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count();
  int r;
  do {
    r = ::poll(&p, 1, static_cast<int>(ms));
  } while (r < 0 && errno == EINTR);
  return r > 0;
}

TEST_F(Faults, HangupMidRunKeepsFinishedEntriesAndStopsTheArchiver) {
  write_file(cd_ + "/UTIL.ZIP", "zip bytes");
  node_.config(NodeFolder::default_lines());
  node_.list("C:\\DL\\A.TXT\r\nC:\\DL\\B.TXT\r\nL:\\UTIL.ZIP\r\nC:\\DL\\D.TXT\r\n");
  // The archiver says it runs (its id, through a FIFO the test reads) and
  // then waits far longer than the test does.
  const std::string mark = node_.root() / "archiver.fifo";
  fake_program(node_.root() / "bin", "pkzip", "echo $$ > \"$MARK\"\nexec sleep 300\n");

  for (int sig : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(strsignal(sig));
    std::remove((node_.home() + "/pinwex.lst").c_str());
    std::remove(mark.c_str());
    ASSERT_EQ(::mkfifo(mark.c_str(), 0600), 0);
    std::vector<std::string> env_strings = {"PATH=" + node_.root() / "bin:/usr/bin:/bin",
                                            "MARK=" + mark};
    for (const auto& [k, v] : node_.env()) {
      if (k != "COMSPEC") env_strings.push_back(k + "=" + v);
    }
    std::vector<char*> envp;
    for (auto& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string prog = testsupport::program("pinwex");
    std::vector<std::string> args = {prog, "PINWEX.CFG", "1", "@", "3"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addchdir_np(&fa, node_.home().c_str());
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, prog.c_str(), &fa, &attr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);

    // The archiver runs: the two files before it are finished.
    const pid_t archiver = archiver_started(mark, std::chrono::seconds(60));
    ASSERT_GT(archiver, 0);
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, archiver, 0));
    ASSERT_GE(pidfd, 0) << std::strerror(errno);
    ::kill(pid, sig);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(node_.read("pinwex.lst"), "C:\\DL\\A.TXT\r\nC:\\DL\\B.TXT\r\n");
    // The archiver went with it (pinwex waits for it before it ends).
    EXPECT_TRUE(ended_within(pidfd, std::chrono::seconds(30)))
        << read_file("/proc/" + std::to_string(archiver) + "/status");
    ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
    ::close(pidfd);
  }
}

}  // namespace
