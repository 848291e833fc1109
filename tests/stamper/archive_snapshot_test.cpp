// A pkzip of the sysop's own that damages the archive and then hangs: it
// is stopped at the time limit and the archive is put back as it was.
#include <sys/stat.h>

#include "stamper/archive_stamping.hpp"
#include "tests/stamper/stamper_fixture.hpp"

namespace {

using testsupport::read_file;
using testsupport::write_file;
using testsupport::write_script;

class ArchiveSnapshot : public testsupport::StamperNode {};

TEST_F(ArchiveSnapshot, AnArchiverThatDamagesTheArchiveAndHangsIsUndone) {
  const std::string bin = root_ / "bin";
  testsupport::make_dirs(bin);
  // pkzip -z ARCHIVE: the archive is its second argument.
  write_script(bin + "/pkzip", "printf 'damage' >> \"$2\"\nexec sleep 300\n");
  ::setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
  const std::string archive = "PK an archive as it came from the CD";
  write_file(f_ + "/TEMP1/UTIL.ZIP", archive);
  runner_.time_limit_override_s = 1;

  const stamper::ListedFile file = entry("L:\\CDROM\\UTIL.ZIP");
  report(stamper::fzip(run_, file, progress()));

  ASSERT_EQ(runner_.calls.size(), 1u);
  EXPECT_EQ(testsupport::screen_codes, (std::vector<std::string>{"w8", "l5"}));
  EXPECT_EQ(read_file(f_ + "/TEMP1/UTIL.ZIP"), archive);
}

}  // namespace
