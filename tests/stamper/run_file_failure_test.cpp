// The run's own files that cannot be used (PCBOARD.SYS, PINWEX.CFG,
// PCBDSZ.LST, PINWEX.LST in XModem mode), shown by the node's reporter:
// the exact console text, the caller-log record, and the cause in the
// sysop's diagnostics.
#include "stamper/run_file_failure.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "stamper/caller_log.hpp"
#include "stamper/node.hpp"
#include "tests/support/diagnostics_capture.hpp"
#include "tests/support/node.hpp"

namespace {

using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

class RunFileFailures : public ::testing::Test {
 protected:
  TempDir dir_;
  testsupport::DiagnosticsCapture diagnostics_{dir_ / "diagnostics.log", "pinwex", "1"};
};

TEST_F(RunFileFailures, ConsoleCallerLogAndCause) {
  using Kind = host::Failure::Kind;
  const host::Failure missing = host::Failure::of_errno(Kind::open_failed, ENOENT, "x.lst");
  const struct {
    stamper::RunFileFailure failure;
    std::string console;  // off the screen each message ends its line
    stamper::LogCode log;
    std::string diagnosed;  // in the diagnostics line
  } cases[] = {
      {stamper::pcboard_sys_unread(missing), "Error reading PCBOARD.SYS..Bypassing\n",
       stamper::LogCode::reading_pcboard_sys, "reading PCBOARD.SYS: "},
      {stamper::configuration_unread("C:\\PCB\\PINWEX.CFG", missing),
       "Error opening C:\\PCB\\PINWEX.CFG file...Exiting\n",
       stamper::LogCode::opening_configuration, "opening the configuration C:\\PCB\\PINWEX.CFG: "},
      {stamper::download_list_unopened(missing), "Error Opening PCBDSZ.LST\n",
       stamper::LogCode::opening_download_list, "opening PCBDSZ.LST: "},
      {stamper::download_list_unread(host::Failure::of_errno(Kind::read_failed, EIO, "x.lst")),
       "Error Reading PCBDSZ.LST\n", stamper::LogCode::reading_download_list,
       "reading PCBDSZ.LST: "},
      {stamper::pinwex_list_unopened(missing), "Error opening PINWEX.LST...Terminating\n",
       stamper::LogCode::creating_pinwex_list, "XModem mode: opening PINWEX.LST: "},
      {stamper::pinwex_list_empty(), "PINWEX.LST names no file...Terminating\n",
       stamper::LogCode::creating_pinwex_list,
       "XModem mode: PINWEX.LST names no file on its first line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.console);
    stamper::Node node;
    node.run.cfg.cl = dir_ / "CALLER";
    node.run.opts = stamper::interpret(node.run.cfg);
    write_file(node.run.cfg.cl, "");
    write_file(diagnostics_.path(), "");

    testing::internal::CaptureStdout();
    node.reporter.report(c.failure);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.console);
    EXPECT_EQ(read_file(node.run.cfg.cl), stamper::caller_record(c.log, 0, 0));
    const std::string diagnosed = diagnostics_.text();
    EXPECT_NE(diagnosed.find(c.diagnosed), std::string::npos) << diagnosed;
    // The layers' cause, not one rebuilt from a status.
    if (c.failure.cause) {
      EXPECT_NE(diagnosed.find("x.lst"), std::string::npos) << diagnosed;
    }
  }
}

}  // namespace
