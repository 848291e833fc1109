#include "platform/dos/host_path.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/dos/copy_builtin.hpp"
#include "tests/support/drive_map.hpp"
#include "tests/support/node.hpp"
#include "tests/support/table.hpp"

namespace {

using testsupport::for_each_row;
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
  }
  TempDir dir_;
  // N and E: the drives some tests map for themselves.
  const testsupport::MappedDrives drives_{{'L', dir_ / "cd"}, {'Q', ""}, {'N', ""}, {'E', ""}};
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
  for_each_row(cases, [&](const auto& c) {
    const auto got = dos::host_path(c.dos);
    ASSERT_TRUE(got.has_value()) << c.dos;
    EXPECT_EQ(*got, c.host) << c.dos;
  });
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

// ".." at a drive's root stays at the root, as on DOS: no list line or
// setting reaches the host outside the drive's folder.
TEST_F(HostPath, DotDotNeverLeavesTheDrivesFolder) {
  const std::string cd = dir_ / "cd";
  struct Case {
    const char* dos;
    std::string host;
  } cases[] = {
      {"L:\\..\\..\\..\\etc\\passwd", cd + "/etc/passwd"},
      {"L:..\\..", cd},
      {"L:..", cd},
      {"l:/../../README.TXT", cd + "/README.TXT"},
      {"L:\\GAMES\\..\\..\\..\\readme.txt", cd + "/README.TXT"},
      {"L:\\Games\\sub\\..\\Doom.ZIP", cd + "/Games/Doom.ZIP"},
      {"L:\\NEW\\..\\GAMES\\SUB", cd + "/Games/sub"},
      {"L:\\games\\.\\..\\.\\..\\", cd},
  };
  for_each_row(cases, [&](const auto& c) {
    const auto got = dos::host_path(c.dos);
    ASSERT_TRUE(got.has_value()) << c.dos;
    EXPECT_EQ(*got, c.host) << c.dos;
  });
  // Paths without a drive keep their meaning: relative to the current
  // folder or the host's root.
  EXPECT_EQ(dos::host_path("..\\x").value(), "../x");
  EXPECT_EQ(dos::host_path("/srv/../etc").value(), "/srv/../etc");
}

// A host path inside a drive's folder lies on that drive; real paths are
// compared, so links and ".." count where they lead.
TEST_F(HostPath, DriveOfHostPathsInsideADrivesFolder) {
  make_dirs(dir_ / "elsewhere");
  make_dirs(dir_ / "cd/Nested");
  ASSERT_EQ(::symlink((dir_ / "cd").c_str(), (dir_ / "link-to-cd").c_str()), 0);
  ASSERT_EQ(::symlink((dir_ / "elsewhere").c_str(), (dir_ / "cd/out").c_str()), 0);
  setenv("DOSDRIVE_N", (dir_ / "cd/Nested").c_str(), 1);
  setenv("DOSDRIVE_E", (dir_ / "cd/../elsewhere/").c_str(), 1);
  dos::reload_drive_map();
  const std::string cd = dir_ / "cd";
  struct Case {
    std::string path;
    std::optional<char> drive;
  } cases[] = {
      {"L:\\X.ZIP", 'L'},
      {"q:\\X.ZIP", 'Q'},  // a lettered path names its drive, mapped or not
      {cd + "/README.TXT", 'L'},
      {cd + "/Games/NOT-THERE.ZIP", 'L'},
      {cd + "/NO-FOLDER/X.ZIP", 'L'},
      {cd, 'L'},
      {cd + "/", 'L'},
      {dir_ / "link-to-cd/README.TXT", 'L'},
      {cd + "/Nested/X.ZIP", 'N'},  // the innermost folder wins
      {dir_ / "elsewhere/Z.ZIP", 'E'},
      {cd + "/out/Z.ZIP", 'E'},  // a link out of the folder leads out of the drive
      {cd + "/../elsewhere/Z.ZIP", 'E'},
      {cd + "/../README.TXT", std::nullopt},
      {cd + "x/README.TXT", std::nullopt},  // a name that merely starts like the folder
      {"/", std::nullopt},
      {"README.TXT", std::nullopt},
      {"\\CD\\X.ZIP", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(dos::drive_of(c.path), c.drive) << c.path;
}

// The drive map is read once: later changes to the environment are seen
// only when the map is read again.
TEST_F(HostPath, DriveMapIsReadOnce) {
  const std::string cd = dir_ / "cd";
  EXPECT_EQ(dos::host_path("L:\\README.TXT").value(), cd + "/README.TXT");
  setenv("DOSDRIVE_L", (dir_ / "other").c_str(), 1);
  setenv("DOSDRIVE_Q", cd.c_str(), 1);
  EXPECT_EQ(dos::host_path("L:\\README.TXT").value(), cd + "/README.TXT");
  EXPECT_FALSE(dos::host_path("Q:\\README.TXT").has_value());
  EXPECT_EQ(dos::drive_folder('l'), cd);
  dos::reload_drive_map();
  EXPECT_EQ(dos::host_path("L:\\README.TXT").value(), (dir_ / "other") + "/README.TXT");
  EXPECT_EQ(dos::host_path("Q:\\README.TXT").value(), cd + "/README.TXT");
}

// A folder searched case-blind keeps its listing between lookups: names
// made there afterwards, by COPY or by another program, and names removed,
// are seen by the next lookup all the same.
TEST_F(HostPath, KeptListingFollowsTheFolder) {
  const std::string games = dir_ / "cd/Games";
  struct Step {
    const char* made_by_other;     // a file another program writes first
    const char* removed_by_other;  // a file another program removes first
    const char* copied_to;         // a COPY target made first
    const char* dos;
    std::string host;
  } steps[] = {
      // No match: listed, kept, and the name stays as given.
      {nullptr, nullptr, nullptr, "L:\\GAMES\\New.Txt", games + "/New.Txt"},
      {"new.txt", nullptr, nullptr, "L:\\GAMES\\NEW.TXT", games + "/new.txt"},
      {nullptr, nullptr, "L:\\GAMES\\Copy.Txt", "L:\\GAMES\\COPY.TXT", games + "/Copy.Txt"},
      // A case variant sorted first, made right after the COPY, wins.
      {"COPY.txt", nullptr, nullptr, "L:\\GAMES\\copy.txt", games + "/COPY.txt"},
      {nullptr, "COPY.txt", nullptr, "L:\\GAMES\\copy.txt", games + "/Copy.Txt"},
      // COPY onto a case variant writes the name found.
      {nullptr, nullptr, "L:\\GAMES\\COPY.TXT", "L:\\GAMES\\cOpY.tXt", games + "/Copy.Txt"},
      {nullptr, "Copy.Txt", nullptr, "L:\\GAMES\\COPY.TXT", games + "/COPY.TXT"},
      {nullptr, nullptr, "L:\\GAMES\\Z.TXT", "L:\\GAMES\\z.txt", games + "/Z.TXT"},
  };
  for (const auto& s : steps) {
    if (s.made_by_other) write_file(games + "/" + s.made_by_other, "o");
    if (s.removed_by_other) std::filesystem::remove(games + "/" + s.removed_by_other);
    if (s.copied_to) {
      ASSERT_FALSE(dos::copy_file("L:\\README.TXT", s.copied_to)) << s.copied_to;
    }
    const auto got = dos::host_path(s.dos);
    ASSERT_TRUE(got.has_value()) << s.dos;
    EXPECT_EQ(*got, s.host) << s.dos;
  }
  EXPECT_FALSE(std::filesystem::exists(games + "/COPY.TXT"));
}

}  // namespace
