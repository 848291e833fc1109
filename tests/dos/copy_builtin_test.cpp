// A copy whose contents a composer writes: what the composer's own
// failure, or a failed write or range copy of it, makes of the copy.
#include "platform/dos/copy_builtin.hpp"

#include <dirent.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/dos/size_limit.hpp"
#include "tests/support/node.hpp"
#include "tests/support/table.hpp"

namespace {

using testsupport::file_exists;
using testsupport::for_each_row;
using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;
using Kind = host::Failure::Kind;
using dostest::under_size_limit;

// The names in a folder, hidden ones too, but for "." and "..".
std::vector<std::string> names_in(const std::string& folder) {
  // Used to prove that a failed copy or rewrite leaves no temporary or partial file behind.
  std::vector<std::string> names;
  // A folder that cannot be opened gives an empty list.
  if (DIR* d = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
  }
  return names;
}

TEST(ComposedCopy, TheComposersFailureIsTheCopysAndNothingIsLeft) {
  TempDir dir;
  testsupport::make_dirs(dir / "cd");
  testsupport::make_dirs(dir / "temp");
  const std::string source = dir / "cd/GAMES.ARJ";
  // The 6000-byte source is larger than the 4096-byte limit that under_size_limit sets, so each
  // write or copied range is measured against that limit.
  const std::string original = std::string(6000, 's');
  const std::string target = dir / "temp/GAMES.ARJ";
  const struct {
    const char* what;
    dos::Composer compose;
    Kind kind;
    int error;
  } cases[] = {
      {"composed whole",
       [](dos::CopyStream& s) -> host::Failure {
         if (host::Failure why = s.write("head")) return why;
         // Writes "head", then bytes 10 through 29 of the source, as the expected contents at the
         // check below show.
         return s.copy(10, 20);
       },
       Kind::none, 0},
      {"abandoned by the composer, after a write",
       [](dos::CopyStream& s) -> host::Failure {
         if (host::Failure why = s.write("head")) return why;
         // The composer gives up with its own errno, and the copy reports it as write_failed with
         // that same errno.
         return s.abandon(ESTALE);
       },
       Kind::write_failed, ESTALE},
      {"a write past the file-size limit",
       [](dos::CopyStream& s) { return s.write(std::string(5000, 'w')); }, Kind::write_failed,
       EFBIG},
      {"a range of the source past the file-size limit",
       [](dos::CopyStream& s) { return s.copy(0, 5000); }, Kind::write_failed, EFBIG},
      {"a range past the source's end", [](dos::CopyStream& s) { return s.copy(5000, 2000); },
       Kind::write_failed, EIO},
  };
  // Worked trace for the last row: copy(5000, 2000) asks for bytes up to 7000 of a 6000-byte
  // source. Only 2000 bytes would be written, well under 4096, so the failure is EIO rather than
  // EFBIG.
  for_each_row(cases, [&](const auto& c) {
    // Each row restores the source and removes any earlier target, so the rows do not affect one
    // another.
    write_file(source, original);
    std::filesystem::remove(target);
    const host::Failure copied =
        under_size_limit(4096, [&] { return dos::copy_file(source, dir / "temp", c.compose); });
    EXPECT_EQ(copied.kind, c.kind) << copied.describe();
    EXPECT_EQ(copied.error, c.error) << copied.describe();
    if (c.kind == Kind::none) {
      EXPECT_EQ(read_file(target), "head" + original.substr(10, 20));
    } else {
      // On failure the subject is the destination file, and no partial file is left under its
      // name.
      EXPECT_EQ(copied.subject, target);
      EXPECT_FALSE(file_exists(target));
    }
    // Only a successful copy leaves a file in temp; a failure leaves the folder empty, with no
    // temporary name either.
    EXPECT_EQ(names_in(dir / "temp"), c.kind == Kind::none ? std::vector<std::string>{"GAMES.ARJ"}
                                                           : std::vector<std::string>{});

    // Rewritten under its own name: the same cause, and the file as it was.
    const host::Failure rewritten =
        under_size_limit(4096, [&] { return dos::rewrite_file(source, c.compose); });
    EXPECT_EQ(rewritten.kind, c.kind) << rewritten.describe();
    EXPECT_EQ(rewritten.error, c.error) << rewritten.describe();
    if (c.kind == Kind::none) {
      EXPECT_EQ(read_file(source), "head" + original.substr(10, 20));
    } else {
      EXPECT_EQ(rewritten.subject, source);
      EXPECT_EQ(read_file(source), original);
    }
    // Whether the rewrite succeeds or fails, no extra file is left next to the source.
    EXPECT_EQ(names_in(dir / "cd"), std::vector<std::string>{"GAMES.ARJ"});
  });
}

}  // namespace
