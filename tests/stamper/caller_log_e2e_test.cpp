// Records from several nodes (and other hosts' nodes) on one shared caller
// log, written by the built pinwex.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <thread>

#include "tests/stamper/caller_records.hpp"
#include "tests/support/node.hpp"

namespace {

using testsupport::file_exists;
using testsupport::read_file;
using testsupport::record;
using testsupport::spaces;
using testsupport::TempDir;
using testsupport::write_file;

// Takes the write lock on a whole file as a node on another host would.
class HeldLock {
 public:
  explicit HeldLock(const std::string& path) : fd_(::open(path.c_str(), O_WRONLY | O_APPEND)) {
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    ok_ = fd_ >= 0 && ::fcntl(fd_, F_SETLKW, &fl) == 0;
  }
  ~HeldLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return ok_; }
  // Appends under the lock, then lets go.
  void append_and_release(const std::string& bytes) {
    EXPECT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  bool ok_ = false;
};

// A node ready to run single-file mode with its caller log on drive C.
struct LoggingNode {
  LoggingNode() {
    log_dir = node.drive('C') + "/PCB";
    testsupport::make_dirs(log_dir);
    write_file(log_dir + "/CALLER", "");
    cfg = node.config(testsupport::NodeFolder::default_lines());
  }
  testsupport::Result run_single() { return node.pinwex({cfg, "1", "C:\\DL\\FILE.ZIP", "3"}); }
  testsupport::NodeFolder node;
  std::string log_dir, cfg;
};

// Splits a log into records and names each: "1:<count>", "2", or the code.
std::vector<std::string> classify(const std::string& log) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at + 64 <= log.size(); at += 64) {
    const std::string rec = log.substr(at, 64);
    std::string name = "?";
    for (int mes = 3; mes <= 10; ++mes) {
      if (rec == record(mes, 0, 0)) name = std::to_string(mes);
    }
    const std::string p1 = "      Pinwex: Total Files Processed - ";
    const std::string p2 = "      Pinwex: Total Elapsed Time - ";
    if (rec.rfind(p1, 0) == 0) {
      const int n = std::atoi(rec.c_str() + p1.size());
      if (rec == record(1, n, 0)) name = "1:" + std::to_string(n);
    } else if (rec.rfind(p2, 0) == 0) {
      const int s = std::atoi(rec.c_str() + p2.size());
      if (rec == record(2, 0, s)) name = "2";
    }
    out.push_back(name);
  }
  return out;
}

// True when the program running in `folder` holds `path` open and its
// main thread sleeps.
bool waits_for_lock(const std::string& folder, const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path where = fs::canonical(folder, ec);
  const fs::path file = fs::canonical(path, ec);
  for (const auto& proc : fs::directory_iterator("/proc", ec)) {
    const std::string pid = proc.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (fs::read_symlink(proc.path() / "cwd", ec) != where || ec) continue;
    bool open = false;
    for (const auto& fd : fs::directory_iterator(proc.path() / "fd", ec)) {
      open = open || fs::read_symlink(fd.path(), ec) == file;
    }
    if (open && read_file(proc.path() / "wchan").find("nanosleep") != std::string::npos) {
      return true;
    }
  }
  return false;
}

TEST(CallerLogLock, RecordWaitsForAnotherHostsWriter) {
  LoggingNode n;
  const std::string log = n.log_dir + "/CALLER";
  HeldLock other(log);
  ASSERT_TRUE(other.ok());
  auto run = std::async(std::launch::async, [&] { return n.run_single(); });
  // The log is opened for one record at a time, so pinwex holding it open
  // while asleep is pinwex between two tries of the lock.
  bool waiting = false;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!waiting && std::chrono::steady_clock::now() < give_up &&
         run.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    waiting = waits_for_lock(n.node.home(), log);
    if (!waiting) std::this_thread::yield();
  }
  EXPECT_TRUE(waiting) << "pinwex never seen waiting for the caller log's lock";
  const std::string theirs = "Another host's line" + spaces(43) + "\r\n";
  other.append_and_release(theirs);
  ASSERT_EQ(run.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(run.get().exit_code, 0);
  const std::string bytes = read_file(log);
  ASSERT_EQ(bytes.size(), 128u) << bytes;
  EXPECT_EQ(bytes.substr(0, 64), theirs);
  EXPECT_EQ(classify(bytes.substr(64)), std::vector<std::string>{"2"});
}

TEST(CallerLogLock, LockNeverFreedStillGetsTheRecordWritten) {
  LoggingNode n;
  const std::string log = n.log_dir + "/CALLER";
  HeldLock other(log);
  ASSERT_TRUE(other.ok());
  auto run = std::async(std::launch::async, [&] { return n.run_single(); });
  // The node ends on its own while the lock is still held.
  ASSERT_EQ(run.wait_for(std::chrono::seconds(90)), std::future_status::ready);
  EXPECT_EQ(run.get().exit_code, 0);
  other.append_and_release("");
  EXPECT_EQ(classify(read_file(log)), std::vector<std::string>{"2"});
}

TEST(CallerLogNodes, MultinodeLogNameCarriesTheNodeNumber) {
  testsupport::NodeFolder node;
  const std::string pcb = node.drive('C') + "/PCB";
  testsupport::make_dirs(pcb);
  write_file(pcb + "/CALLER", "");
  write_file(pcb + "/CALLER10", "");
  node.graphics_flag('N');
  auto lines = testsupport::NodeFolder::default_lines();
  lines[5] = "Y";  // several nodes
  const std::string cfg = node.config(lines);
  std::string list;
  for (int k = 0; k < 12; ++k) list += "C:\\DL\\FILE" + std::to_string(k) + ".ZIP\r\n";
  node.list(list);
  const auto r = node.pinwex({cfg, "10", "@", "3"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  const std::string log = read_file(pcb + "/CALLER10");
  EXPECT_EQ(log.substr(0, 64), "      Pinwex: Total Files Processed - 12" + spaces(22) + "\r\n");
  EXPECT_EQ(classify(log), (std::vector<std::string>{"1:12", "2"}));
  EXPECT_EQ(read_file(pcb + "/CALLER"), "");
  EXPECT_FALSE(file_exists(pcb + "/CALLER1"));
  EXPECT_EQ(r.out.find("Caller Log"), std::string::npos) << r.out;
}

TEST(CallerLogNodes, EntriesBeforeTheConfigurationCannotReachTheLog) {
  // PCBOARD.SYS and the configuration file are read before the log's path
  // is known: their entries end in the console message, never in a file.
  LoggingNode n;
  auto r = n.run_single();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(
      r.out.rfind("Error opening Caller Log-Bypassing\nError reading PCBOARD.SYS..Bypassing\n", 0),
      0u)
      << r.out;
  EXPECT_EQ(classify(read_file(n.log_dir + "/CALLER")), std::vector<std::string>{"2"});

  r = n.node.pinwex({n.node.home() + "/NONE.CFG", "1", "C:\\DL\\FILE.ZIP", "3"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("Error opening Caller Log-Bypassing\nError opening "), std::string::npos)
      << r.out;
  EXPECT_EQ(classify(read_file(n.log_dir + "/CALLER")), std::vector<std::string>{"2"});
}

TEST(CallerLogNodes, FourNodesAtOnceKeepEveryRecordWhole) {
  // Every file of every list fails to be listed (PINWEX.LST is a folder),
  // so each node logs entry 6 per file, then its totals: hundreds of
  // records racing for the end of one shared log.
  constexpr int nodes = 4;
  constexpr int files = 150;
  TempDir shared;
  testsupport::make_dirs(shared / "PCB");
  write_file(shared / "PCB/CALLER", "");
  std::vector<std::unique_ptr<testsupport::NodeFolder>> ns;
  std::string list;
  for (int k = 0; k < files; ++k) list += "C:\\DL\\F" + std::to_string(k) + ".ZIP\r\n";
  std::vector<std::string> cfgs;
  for (int k = 0; k < nodes; ++k) {
    ns.push_back(std::make_unique<testsupport::NodeFolder>());
    ns.back()->env()["DOSDRIVE_C"] = shared.path();
    testsupport::make_dirs(ns.back()->home() + "/PINWEX.LST");
    ns.back()->list(list);
    cfgs.push_back(ns.back()->config(testsupport::NodeFolder::default_lines()));
  }
  std::vector<std::future<testsupport::Result>> runs;
  for (int k = 0; k < nodes; ++k) {
    runs.push_back(std::async(std::launch::async, [&, k] {
      return ns[k]->pinwex({cfgs[k], std::to_string(k + 1), "@", "3"});
    }));
  }
  for (auto& r : runs) EXPECT_EQ(r.get().exit_code, 0);

  const std::string log = read_file(shared / "PCB/CALLER");
  ASSERT_EQ(log.size() % 64, 0u);
  std::map<std::string, int> count;
  for (const std::string& name : classify(log)) ++count[name];
  EXPECT_EQ(count, (std::map<std::string, int>{
                       {"6", nodes * files}, {"1:" + std::to_string(files), nodes}, {"2", nodes}}));
}

}  // namespace
