// A DOS path ends at its first NUL byte (found by fuzzing: the case-blind
// lookup compared the bytes after it, the system then cut them off).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/dos/file.hpp"
#include "platform/dos/host_path.hpp"
#include "tests/support/drive_map.hpp"
#include "tests/support/node.hpp"
#include "tests/support/table.hpp"

namespace {

using testsupport::for_each_row;
using namespace std::string_literals;

TEST(HostPathNul, PathEndsAtFirstNul) {
  testsupport::TempDir dir;
  testsupport::make_dirs(dir / "cd/Games");
  testsupport::write_file(dir / "cd/Games/DOOM.ZIP", "doom");
  const testsupport::MappedDrives drives({{'L', dir / "cd"}, {'Q', ""}});

  struct Case {
    std::string dos;
    std::optional<std::string> host;
  } cases[] = {
      {"L:\\GAMES\\doom.zip\0"s, dir / "cd/Games/DOOM.ZIP"},
      {"l:\\games\\doom.zip\0L:\\Games\\DOOM.ZIP"s, dir / "cd/Games/DOOM.ZIP"},
      {"L:\\Games\\DOOM.ZIP\0junk"s, dir / "cd/Games/DOOM.ZIP"},
      {"nul\0:x"s, "/dev/null"},
      {"/srv/cd\0rom"s, "/srv/cd"},
      {"Q:\0L:\\GAMES"s, std::nullopt},
  };
  for_each_row(cases,
               [&](const Case& c) { EXPECT_EQ(dos::host_path(c.dos), c.host) << c.dos.c_str(); });

  // The file is found whatever the case of its name before the NUL.
  host::Failure why;
  auto f = dos::File::open("l:\\games\\doom.zip\0"s, dos::Mode::read, why);
  ASSERT_TRUE(f.has_value()) << why.describe();
  char buf[8] = {};
  EXPECT_EQ(f->read(buf, sizeof buf), 4);
  EXPECT_EQ(std::string(buf, 4), "doom");
}

}  // namespace
