// The caller log: exact records, the switch, a missing or full log. Records
// from several nodes (and other hosts' nodes) on one shared file are in
// caller_log_e2e_test.cpp.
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
#include "tests/stamper/caller_records.hpp"
#include "tests/support/node.hpp"
#include "tests/support/table.hpp"

namespace {

using testsupport::file_exists;
using testsupport::for_each_row;
using testsupport::read_file;
using testsupport::record;
using testsupport::spaces;
using testsupport::TempDir;
using testsupport::write_file;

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

}  // namespace
