// A kept copy put back: the file as it was, or the cause when it cannot be.
#include "platform/dos/file_snapshot.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "platform/dos/host_path.hpp"
#include "tests/support/drive_map.hpp"
#include "tests/support/node.hpp"
#include "tests/support/table.hpp"

namespace {

using testsupport::for_each_row;
using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

TEST(FileSnapshot, RestoreGivesTheFileBackOrSaysWhyNot) {
  TempDir dir;
  const std::string file = dir / "A.ZIP";
  write_file(file, "as it was");
  host::Failure why;
  auto kept = dos::FileSnapshot::take(file, why);
  ASSERT_TRUE(kept) << why.describe();
  write_file(file, "damaged");
  // An empty Failure tests false, so a restore that worked reads as false here.
  EXPECT_FALSE(kept->restore());
  EXPECT_EQ(read_file(file), "as it was");
  // Restoring spends the copy: after one restore that works, holds() turns false.
  EXPECT_FALSE(kept->holds());

  // Nothing kept any more: nothing to put back.
  EXPECT_EQ(kept->restore().kind, host::Failure::Kind::not_found);

  // A name that became a folder cannot take the copy back.
  auto again = dos::FileSnapshot::take(file, why);
  ASSERT_TRUE(again) << why.describe();
  // The file is removed and a folder with an entry is made under its name, so the kept bytes
  // cannot be written back there.
  std::filesystem::remove(file);
  std::filesystem::create_directories(file + "/inside");
  why = again->restore();
  EXPECT_EQ(why.kind, host::Failure::Kind::write_failed);
  // The system's errno comes back beside the kind, and subject names the path that failed.
  EXPECT_EQ(why.error, EISDIR);
  EXPECT_EQ(why.subject, file);
}

// What cannot be kept says why, and so does keeping it again.
TEST(FileSnapshot, TakeAndRetakeSayWhyTheyCannotKeepTheFile) {
  TempDir dir;
  std::filesystem::create_directories(dir / "FOLDER.ZIP");
  ::unsetenv("DOSDRIVE_Q");
  dos::reload_drive_map();
  const struct {
    const char* what;
    std::string path;
    host::Failure::Kind kind;
    int error;
  } cases[] = {
      {"nothing there", dir / "MISSING.ZIP", host::Failure::Kind::open_failed, ENOENT},
      {"a folder", dir / "FOLDER.ZIP", host::Failure::Kind::not_regular, EISDIR},
      {"an unmapped drive", "Q:\\A.ZIP", host::Failure::Kind::unmapped_drive, 0},
  };
  for_each_row(cases, [&](const auto& c) {
    host::Failure why;
    EXPECT_FALSE(dos::FileSnapshot::take(c.path, why).has_value());
    EXPECT_EQ(why.kind, c.kind) << why.describe();
    // An unmapped drive is refused by the drive map itself, so error stays 0 rather than holding
    // an errno.
    EXPECT_EQ(why.error, c.error);
  });

  const std::string file = dir / "A.ZIP";
  write_file(file, "first");
  host::Failure why;
  auto kept = dos::FileSnapshot::take(file, why);
  ASSERT_TRUE(kept) << why.describe();
  write_file(file, "second");
  // retake replaces the kept bytes with the file as it is now, so the restore below brings back
  // "second", not "first".
  EXPECT_FALSE(kept->retake());
  write_file(file, "third");
  EXPECT_FALSE(kept->restore());
  EXPECT_EQ(read_file(file), "second");

  auto gone = dos::FileSnapshot::take(file, why);
  ASSERT_TRUE(gone) << why.describe();
  std::filesystem::remove(file);
  // A retake that cannot open the file drops what was kept, so holds() turns false and nothing of
  // the earlier bytes stays to restore.
  why = gone->retake();
  EXPECT_EQ(why.kind, host::Failure::Kind::open_failed);
  EXPECT_EQ(why.error, ENOENT);
  EXPECT_FALSE(gone->holds());
}

}  // namespace
