// A hung archiver must not keep the caller waiting: it is stopped and the
// file goes out as it was.
#include <sys/stat.h>

#include "stamper/archive_stamping.hpp"
#include "tests/stamper/stamper_fixture.hpp"
#include "tests/support/table.hpp"

namespace {

using testsupport::for_each_row;
using testsupport::read_file;
using testsupport::write_file;
using testsupport::write_script;

class ArchiverTimeLimit : public testsupport::StamperNode {};

TEST_F(ArchiverTimeLimit, AHungArchiverIsStoppedAndTheCopyGoesOutUnchanged) {
  // A pkzip first on PATH that never ends.
  const std::string bin = root_ / "bin";
  testsupport::make_dirs(bin);
  write_script(bin + "/pkzip", "exec sleep 300\n");
  ::setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
  const std::string archive = "not really a zip, and never touched";
  write_file(f_ + "/TEMP1/UTIL.ZIP", archive);
  runner_.time_limit_override_s = 1;

  const stamper::ListedFile file = entry("L:\\CDROM\\UTIL.ZIP");
  report(stamper::fzip(run_, file, progress()));

  ASSERT_EQ(runner_.calls.size(), 1u);  // no advertisement run after a failed comment
  EXPECT_EQ(runner_.calls[0].time_limit_s, stamper::archiver_time_limit_s);
  EXPECT_EQ(testsupport::screen_codes, (std::vector<std::string>{"w8", "l5"}));
  EXPECT_EQ(read_file(f_ + "/TEMP1/UTIL.ZIP"), archive);
}

// The sysop's PINWEX_ARCHIVER_TIME_LIMIT: whole seconds from 1 to a day;
// a slip keeps the default, never "no limit" (0 to the runner).
TEST(ArchiverTimeLimitSetting, WholeSecondsWithinADayAnythingElseKeepsTheDefault) {
  const int fallback = stamper::archiver_time_limit_s;
  const struct {
    const char* value;
    int seconds;
  } cases[] = {
      {nullptr, fallback}, {"", fallback},    {"1", 1},          {"30", 30},
      {"86400", 86400},    {"0", fallback},   {"-5", fallback},  {"86401", fallback},
      {"10s", fallback},   {" 10", fallback}, {"1e3", fallback}, {"99999999999", fallback},
  };
  for_each_row(cases, [&](const auto& c) {
    EXPECT_EQ(stamper::archiver_time_limit(c.value), c.seconds) << (c.value ? c.value : "unset");
  });
}

}  // namespace
