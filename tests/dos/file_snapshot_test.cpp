// A kept copy put back: the file as it was, or the cause when it cannot be.
#include "platform/dos/file_snapshot.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "tests/support/node.hpp"

namespace {

using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

TEST(FileSnapshot, RestoreGivesTheFileBackOrSaysWhyNot) {
  TempDir dir;
  const std::string file = dir / "A.ZIP";
  write_file(file, "as it was");
  auto kept = dos::FileSnapshot::take(file);
  ASSERT_TRUE(kept);
  write_file(file, "damaged");
  EXPECT_FALSE(kept->restore());
  EXPECT_EQ(read_file(file), "as it was");
  EXPECT_FALSE(kept->holds());

  // Nothing kept any more: nothing to put back.
  EXPECT_EQ(kept->restore().kind, host::Failure::Kind::not_found);

  // A name that became a folder cannot take the copy back.
  auto again = dos::FileSnapshot::take(file);
  ASSERT_TRUE(again);
  std::filesystem::remove(file);
  std::filesystem::create_directories(file + "/inside");
  const host::Failure why = again->restore();
  EXPECT_EQ(why.kind, host::Failure::Kind::write_failed);
  EXPECT_EQ(why.error, EISDIR);
  EXPECT_EQ(why.subject, file);
}

}  // namespace
