// The caller log: exact records, the switch, a missing or full log, and
// records from several nodes (and other hosts' nodes) on one shared file.
#include "stamper/caller_log.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <thread>

#include "platform/dos/clock.hpp"
#include "tests/support/node.hpp"
#include "tests/support/table.hpp"

namespace {

using testsupport::file_exists;
using testsupport::for_each_row;
using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

std::string spaces(std::size_t n) {
  return std::string(n, ' ');
}

// Entries by their numbers, as the caller log's readers know them.
std::string record(int mes, int i, int seconds) {
  return stamper::caller_record(static_cast<stamper::LogCode>(mes), i, seconds);
}
void caller(stamper::Run& run, int mes, int summary, int i) {
  run.opts = stamper::interpret(run.cfg);
  stamper::caller(run, static_cast<stamper::LogCode>(mes),
                  static_cast<stamper::LogWriteText>(summary), i);
}

TEST(CallerRecord, ExactBytesOfEveryEntry) {
  struct Case {
    int mes, i, seconds;
    std::string expected;
  };
  const Case cases[] = {
      {1, 12, 0, "      Pinwex: Total Files Processed - 12" + spaces(22) + "\r\n"},
      {1, 0, 0, "      Pinwex: Total Files Processed - 0" + spaces(23) + "\r\n"},
      {2, 0, 5, "      Pinwex: Total Elapsed Time - 5 seconds" + spaces(18) + "\r\n"},
      {2, 0, 0, "      Pinwex: Total Elapsed Time - 0 seconds" + spaces(18) + "\r\n"},
      {2, 0, -3, "      Pinwex: Total Elapsed Time - -3 seconds" + spaces(17) + "\r\n"},
      {3, 0, 0, "      Pinwex: ERROR Opening PCBDSZ.LST-Aborted" + spaces(16) + "\r\n"},
      {4, 0, 0, "      Pinwex: ERROR Reading PCBDSZ.LST-Aborted" + spaces(16) + "\r\n"},
      {5, 0, 0, "      Pinwex: ERROR Creating PINWEX.LST-Aborted" + spaces(15) + "\r\n"},
      {6, 0, 0, "      Pinwex: ERROR Writing to PINWEX.LST-Aborted" + spaces(13) + "\r\n"},
      {7, 0, 0, "      Pinwex: ERROR Opening/Reading PCBOARD.SYS" + spaces(15) + "\r\n"},
      {8, 0, 0, "      Pinwex: ERROR Opening .CFG File" + spaces(25) + "\r\n"},
      {9, 0, 0, "      Pinwex: ERROR Opening .GIF File" + spaces(25) + "\r\n"},
      {10, 0, 0, "      Pinwex: ERROR Opening GIFCOM.EXT file" + spaces(19) + "\r\n"},
      // The widest number still fits: nothing is ever cut.
      {1, INT_MIN, 0, "      Pinwex: Total Files Processed - -2147483648" + spaces(13) + "\r\n"},
      // The count belongs to entry 1 and the seconds to entry 2 only.
      {3, 99, 99, "      Pinwex: ERROR Opening PCBDSZ.LST-Aborted" + spaces(16) + "\r\n"},
      {0, 0, 0, ""},
      {11, 0, 0, ""},
  };
  for_each_row(cases, [&](const Case& c) {
    const std::string got = record(c.mes, c.i, c.seconds);
    EXPECT_EQ(got, c.expected) << "entry " << c.mes << " count " << c.i;
    if (!c.expected.empty()) {
      EXPECT_EQ(got.size(), 64u) << "entry " << c.mes;
    }
  });
}

TEST(CallerRecord, ElapsedSecondsFromTicks) {
  struct Case {
    std::int32_t start, stop;
    int seconds;
  };
  const Case cases[] = {
      {0, 100, 5},      // 5.49 s
      {5000, 5100, 5},  // only the difference counts
      {0, 9, 0},        // half a second
      {0, 18, 0},       // 0.99 s
      {0, 19, 1},
      {0, 1092, 60},  // 60.0 s
      {0, 1091, 59},
      {0, -100, -5},  // truncated toward zero, not down
      // The 32-bit difference wraps: 100 ticks across the wrap.
      {INT32_MAX - 49, INT32_MIN + 50, 5},
  };
  for_each_row(cases, [&](const Case& c) {
    EXPECT_EQ(stamper::elapsed_seconds(c.start, c.stop), c.seconds) << c.start << " -> " << c.stop;
  });
}

// A run whose caller log lives in a fresh folder.
class CallerLog : public ::testing::Test {
 protected:
  CallerLog() { run.cfg.cl = log_path; }
  // caller() with its console output.
  std::string logged(int mes, int summary, int i) {
    testing::internal::CaptureStdout();
    caller(run, mes, summary, i);
    return testing::internal::GetCapturedStdout();
  }
  TempDir dir;
  std::string log_path = dir / "CALLER";
  stamper::Run run;
};

TEST_F(CallerLog, AppendsRecordsAfterWhatIsThere) {
  const std::string pcboard = "PCBoard's own line" + spaces(44) + "\r\n";
  write_file(log_path, pcboard);
  EXPECT_EQ(logged(1, 1, 12), "");
  run.start = dos::clock_ticks() - 100;
  const std::int32_t before = dos::clock_ticks();
  EXPECT_EQ(logged(2, 1, 0), "");
  const std::int32_t after = dos::clock_ticks();
  EXPECT_EQ(logged(9, 0, 0), "");

  const std::string log = read_file(log_path);
  ASSERT_EQ(log.size(), 4u * 64);
  EXPECT_EQ(log.substr(0, 64), pcboard);
  EXPECT_EQ(log.substr(64, 64), "      Pinwex: Total Files Processed - 12" + spaces(22) + "\r\n");
  // The clock ran on while the entry was made: any second in between.
  const std::string elapsed = log.substr(128, 64);
  bool matched = false;
  for (int s = stamper::elapsed_seconds(run.start, before);
       s <= stamper::elapsed_seconds(run.start, after); ++s) {
    matched = matched || elapsed == record(2, 0, s);
  }
  EXPECT_TRUE(matched) << elapsed;
  EXPECT_EQ(log.substr(192, 64), record(9, 0, 0));
}

TEST_F(CallerLog, AtSignSwitchesLoggingOffTouchingNothing) {
  for (const std::string& cl : {dir / "CALL@ER", std::string("@"), dir / "@/CALLER"}) {
    write_file(dir / "CALL@ER", "unchanged");
    run.cfg.cl = cl;
    EXPECT_EQ(logged(1, 1, 3), "") << cl;
    EXPECT_EQ(logged(5, 0, 0), "") << cl;
    EXPECT_EQ(read_file(dir / "CALL@ER"), "unchanged") << cl;
    EXPECT_FALSE(file_exists(dir / "@")) << cl;
    EXPECT_FALSE(file_exists("@")) << cl;
  }
}

TEST_F(CallerLog, MissingLogIsNeverCreated) {
  // Empty is the path before the configuration is loaded (entries 7, 8).
  for (const std::string& cl :
       {log_path, std::string(), dir / "NODIR/CALLER", std::string("Q:\\LOG")}) {
    run.cfg.cl = cl;
    for (int mes : {1, 2, 7, 8}) {
      // No screen here: the message ends its line.
      EXPECT_EQ(logged(mes, mes <= 2 ? 1 : 0, 0), "Error opening Caller Log-Bypassing\n")
          << "'" << cl << "' entry " << mes;
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(CallerLog, FailedWriteIsReportedByKind) {
  // /dev/full takes no byte.
  run.cfg.cl = "/dev/full";
  EXPECT_EQ(logged(1, 1, 4), "Error writing to Caller Log-ByPassing\n");
  EXPECT_EQ(logged(2, 1, 0), "Error writing to Caller Log-ByPassing\n");
  EXPECT_EQ(logged(6, 0, 0), "Error writing to CallerLog - ByPassing\n");
}

TEST_F(CallerLog, TornRecordIsTakenBack) {
  // A file-size limit lets 30 of the 64 bytes through; the part that got
  // in would put every later record off its boundary.
  const std::string before = record(3, 0, 0);
  write_file(log_path, before);
  testing::internal::CaptureStdout();
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64 + 30, 64 + 30};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    caller(run, 1, 1, 12);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error writing to Caller Log-ByPassing\n");
  EXPECT_EQ(read_file(log_path), before);
}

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
    cfg = node.config(testsupport::Node::default_lines());
  }
  testsupport::Result run_single() { return node.pinwex({cfg, "1", "C:\\DL\\FILE.ZIP", "3"}); }
  testsupport::Node node;
  std::string log_dir, cfg;
};

bool wait_for_file(const std::string& path, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!file_exists(path)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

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

TEST(CallerLogLock, RecordWaitsForAnotherHostsWriter) {
  LoggingNode n;
  const std::string log = n.log_dir + "/CALLER";
  HeldLock other(log);
  ASSERT_TRUE(other.ok());
  auto run = std::async(std::launch::async, [&] { return n.run_single(); });
  // The file is listed a second before the elapsed time is logged: by
  // then the node is about to wait for the lock.
  ASSERT_TRUE(wait_for_file(n.node.home() + "/pinwex.lst", std::chrono::seconds(60)));
  std::this_thread::sleep_for(std::chrono::milliseconds(1800));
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
  testsupport::Node node;
  const std::string pcb = node.drive('C') + "/PCB";
  testsupport::make_dirs(pcb);
  write_file(pcb + "/CALLER", "");
  write_file(pcb + "/CALLER10", "");
  node.graphics_flag('N');
  auto lines = testsupport::Node::default_lines();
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
  std::vector<std::unique_ptr<testsupport::Node>> ns;
  std::string list;
  for (int k = 0; k < files; ++k) list += "C:\\DL\\F" + std::to_string(k) + ".ZIP\r\n";
  std::vector<std::string> cfgs;
  for (int k = 0; k < nodes; ++k) {
    ns.push_back(std::make_unique<testsupport::Node>());
    ns.back()->env()["DOSDRIVE_C"] = shared.path();
    testsupport::make_dirs(ns.back()->home() + "/PINWEX.LST");
    ns.back()->list(list);
    cfgs.push_back(ns.back()->config(testsupport::Node::default_lines()));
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
