#include "platform/dos/host_path.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/support/node.hpp"

namespace {

using testsupport::make_dirs;
using testsupport::TempDir;
using testsupport::write_file;

class HostPath : public ::testing::Test {
 protected:
  void SetUp() override {
    make_dirs(dir_ / "cd/Games/sub");
    write_file(dir_ / "cd/Games/Doom.ZIP", "x");
    write_file(dir_ / "cd/Games/DOOM.zip", "y");
    write_file(dir_ / "cd/README.TXT", "z");
    setenv("DOSDRIVE_L", (dir_ / "cd").c_str(), 1);
    unsetenv("DOSDRIVE_Q");
  }
  void TearDown() override { unsetenv("DOSDRIVE_L"); }
  TempDir dir_;
};

TEST_F(HostPath, MapsDrivesAndLooksUpCaseBlind) {
  const std::string cd = dir_ / "cd";
  struct Case {
    const char* dos;
    std::string host;
  } cases[] = {
      {"L:\\README.TXT", cd + "/README.TXT"},
      {"l:\\readme.txt", cd + "/README.TXT"},
      {"L:\\games\\sub", cd + "/Games/sub"},
      // Exact match wins; else the first case-blind match in sorted order.
      {"L:\\Games\\Doom.ZIP", cd + "/Games/Doom.ZIP"},
      {"L:\\GAMES\\doom.zip", cd + "/Games/DOOM.zip"},
      // Missing names are kept as given, for files about to be created.
      {"L:\\GAMES\\NEW\\FILE.TXT", cd + "/Games/NEW/FILE.TXT"},
      {"L:README.TXT", cd + "/README.TXT"},
      {"L:/Games/Doom.ZIP", cd + "/Games/Doom.ZIP"},
  };
  for (const auto& c : cases) {
    const auto got = dos::host_path(c.dos);
    ASSERT_TRUE(got.has_value()) << c.dos;
    EXPECT_EQ(*got, c.host) << c.dos;
  }
}

TEST_F(HostPath, UnmappedDriveCannotBeOpened) {
  EXPECT_FALSE(dos::host_path("Q:\\FILE.ZIP").has_value());
}

TEST_F(HostPath, NulHostAndRelativePaths) {
  for (const char* nul : {"nul", "NUL", "Nul:", "nul:"}) {
    EXPECT_EQ(dos::host_path(nul).value(), "/dev/null") << nul;
  }
  EXPECT_EQ(dos::host_path("/srv/Some/Path").value(), "/srv/Some/Path");

  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir((dir_ / "cd").c_str()), 0);
  EXPECT_EQ(dos::host_path("readme.txt").value(), "README.TXT");
  EXPECT_EQ(dos::host_path("GAMES\\doom.ZIP").value(), "Games/DOOM.zip");
  EXPECT_EQ(dos::host_path("pinwex.lst").value(), "pinwex.lst");
  ASSERT_EQ(chdir(old), 0);
}

}  // namespace
