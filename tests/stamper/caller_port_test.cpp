// The caller's port as the stamper opens it: the cause when it does not
// open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/host/failure.hpp"
#include "stamper/caller_line.hpp"
#include "tests/support/pty.hpp"
#include "tests/support/table.hpp"

namespace {

using testsupport::for_each_row;
using testsupport::Pty;

// Both DOSCOM1 and DOSCOM2 are set to the row's device, so only the port argument decides the
// outcome. "3" is refused, and the subject quotes the argument. "1" on a path that does not exist
// fails to open, and the subject names that path. "2" on the pty's slave opens with no failure.
TEST(CallerLine, APortThatDoesNotOpenSaysWhy) {
  Pty pty;
  const struct {
    const char* com;
    std::string device;  // DOSCOM1 and DOSCOM2
    host::Failure::Kind kind;
    std::string in_subject;
  } cases[] = {
      {"2", pty.slave_path(), host::Failure::Kind::none, ""},
      {"3", pty.slave_path(), host::Failure::Kind::refused, "\"3\" names no port"},
      {"1", "/nonexistent/ttyS9", host::Failure::Kind::open_failed, "/nonexistent/ttyS9"},
  };
  for_each_row(cases, [&](const auto& c) {
    SCOPED_TRACE(c.com);
    ::setenv("DOSCOM1", c.device.c_str(), 1);
    ::setenv("DOSCOM2", c.device.c_str(), 1);
    stamper::CallerLine line;
    const host::Failure why = line.open_port(c.com);
    // The port is closed on every row before the result is checked, including rows where the open
    // failed.
    line.close_port();
    EXPECT_EQ(why.kind, c.kind) << why.describe();
    // find("") returns 0 on any string, so the row that opens passes whatever the subject holds.
    EXPECT_NE(why.subject.find(c.in_subject), std::string::npos) << why.subject;
  });
  ::unsetenv("DOSCOM1");
  ::unsetenv("DOSCOM2");
}

}  // namespace
