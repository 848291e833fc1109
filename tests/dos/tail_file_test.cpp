// The one owner of in-place tail rewrites: which files it opens, and what
// a rewrite leaves, whole or failed.
#include "platform/dos/tail_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/dos/host_path.hpp"
#include "tests/dos/size_limit.hpp"
#include "tests/support/drive_map.hpp"
#include "tests/support/node.hpp"
#include "tests/support/table.hpp"

namespace {

using testsupport::for_each_row;
using Kind = host::Failure::Kind;
using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

TEST(TailFile, OnlyARegularFileWithOneNameIsOpened) {
  TempDir dir;
  write_file(dir / "ARCHIVE.ZIP", "0123456789");
  write_file(dir / "MASTER.ZIP", "master");
  ASSERT_EQ(::symlink((dir / "MASTER.ZIP").c_str(), (dir / "LINKED.ZIP").c_str()), 0);
  ASSERT_EQ(::link((dir / "MASTER.ZIP").c_str(), (dir / "SECOND.ZIP").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "PIPE.ZIP").c_str(), 0600), 0);
  testsupport::make_dirs(dir / "FOLDER.ZIP");
  ::setenv("DOSDRIVE_T", dir.path().c_str(), 1);
  ::unsetenv("DOSDRIVE_Q");
  dos::reload_drive_map();
  const struct {
    const char* what;
    std::string path;
    bool dos;  // a DOS path, else a host path as it is
    Kind kind;
    int error;
  } cases[] = {
      {"a regular file", dir / "ARCHIVE.ZIP", false, Kind::none, 0},
      {"a regular file by DOS path, any case", "t:\\archive.zip", true, Kind::none, 0},
      {"a symbolic link", dir / "LINKED.ZIP", false, Kind::refused, ELOOP},
      {"a file with a second name", dir / "SECOND.ZIP", false, Kind::refused, EMLINK},
      {"a FIFO, without waiting for a writer", dir / "PIPE.ZIP", false, Kind::not_regular, 0},
      {"a folder", dir / "FOLDER.ZIP", false, Kind::open_failed, EISDIR},
      {"nothing there", dir / "MISSING.ZIP", false, Kind::open_failed, ENOENT},
      {"an unmapped drive", "Q:\\ARCHIVE.ZIP", true, Kind::unmapped_drive, 0},
      {"the null device", "nul", true, Kind::not_regular, 0},
  };
  for_each_row(cases, [&](const auto& c) {
    host::Failure why;
    const auto file =
        c.dos ? dos::TailFile::open(c.path, why) : dos::TailFile::open_host(c.path, why);
    EXPECT_EQ(file.has_value(), c.kind == Kind::none);
    EXPECT_EQ(why.kind, c.kind) << why.describe();
    EXPECT_EQ(why.error, c.error) << why.describe();
    if (file) {
      EXPECT_EQ(file->size(), 10);
    }
  });
  EXPECT_EQ(read_file(dir / "MASTER.ZIP"), "master");
  ::unsetenv("DOSDRIVE_T");
  dos::reload_drive_map();
}

TEST(TailFile, TheTailAndThePatchGoInTogether) {
  TempDir dir;
  const struct {
    const char* what;
    std::int64_t offset;
    std::string tail;
    std::optional<dos::TailFile::Patch> patch;
    std::string after;
  } cases[] = {
      {"a longer tail", 6, "TAIL-LONGER", std::nullopt, "GIF87aTAIL-LONGER"},
      {"a shorter tail", 3, "t", std::nullopt, "GIFt"},
      {"a tail of the same length", 6, "WXYZ", std::nullopt, "GIF87aWXYZ"},
      {"an empty tail", 6, "", std::nullopt, "GIF87a"},
      {"at the end", 10, "++", std::nullopt, "GIF87aabcd++"},
      {"with a patch before it", 6, ";", dos::TailFile::Patch{4, "9"}, "GIF89a;"},
  };
  for_each_row(cases, [&](const auto& c) {
    const std::string path = dir / "PIC.GIF";
    write_file(path, "GIF87aabcd");
    host::Failure why;
    auto file = dos::TailFile::open_host(path, why);
    ASSERT_TRUE(file.has_value()) << why.describe();
    const dos::TailFile::Result r = file->replace_tail(c.offset, c.tail, c.patch);
    EXPECT_EQ(r.written, dos::TailFile::Written::whole) << r.failure.describe();
    EXPECT_FALSE(r.failure);
    EXPECT_EQ(read_file(path), c.after);
    EXPECT_EQ(file->size(), static_cast<std::int64_t>(c.after.size()));
  });
}

// A write past a file-size limit (as on a full disk) fails while the old
// bytes are whole: the file is as it was, its patch undone, and the cause
// is the system's.
TEST(TailFile, AFailedWriteLeavesTheFileAsItWas) {
  TempDir dir;
  const std::string path = dir / "ARCHIVE.ZIP";
  const std::string before = std::string(3000, 'a') + "OLD DIRECTORY AND COMMENT";
  const struct {
    const char* what;
    std::int64_t offset;
    std::string tail;
    std::optional<dos::TailFile::Patch> patch;
  } cases[] = {
      {"a tail past the limit", 3000, std::string(2000, 'n'), std::nullopt},
      {"a tail past the limit, with a patch", 3000, std::string(2000, 'n'),
       dos::TailFile::Patch{4, "9"}},
      {"a tail starting before the old end", 1000, std::string(4000, 'n'), std::nullopt},
  };
  for_each_row(cases, [&](const auto& c) {
    write_file(path, before);
    host::Failure why;
    auto file = dos::TailFile::open_host(path, why);
    ASSERT_TRUE(file.has_value()) << why.describe();
    const dos::TailFile::Result r = dostest::under_size_limit(
        4096, [&] { return file->replace_tail(c.offset, c.tail, c.patch); });
    EXPECT_EQ(r.written, dos::TailFile::Written::restored);
    EXPECT_EQ(r.failure.kind, Kind::write_failed);
    EXPECT_EQ(r.failure.error, EFBIG);
    EXPECT_EQ(r.failure.subject, path);
    EXPECT_EQ(read_file(path), before);
    EXPECT_EQ(file->size(), static_cast<std::int64_t>(before.size()));
  });
}

// A full disk where putting the old bytes back needs room too: a tmpfs of
// its own (in a mount namespace of a child, so only root can run it) is
// filled up, and the file has a hole in the region a write fails in. Both
// the new bytes and the old ones need a page there that the disk has not:
// the new ones never went in, and the old ones cannot be put back. The
// caller, who cannot know which bytes landed, is told the file may be
// damaged; what is left is the old length, and here the old bytes, since
// the put-back refused only where nothing had been written.
TEST(TailFile, AFailedWriteThatCannotBePutBackIsReportedAsDamage) {
  constexpr int page = 4096;
  const std::string data(page, 'a');
  const struct {
    const char* what;
    std::string end;  // what follows the hole of one page
    std::int64_t offset;
    std::string tail;
    std::optional<dos::TailFile::Patch> patch;
  } cases[] = {
      // The tail overwrites the end of the data and then the hole.
      {"a tail over a hole", "", page / 2, std::string(page + page / 2, 'n'), std::nullopt},
      // The tail goes in; the patch falls into the hole.
      {"a patch in a hole", data, 2 * page, std::string(100, 'n'),
       dos::TailFile::Patch{page + 10, "9"}},
  };
  for_each_row(cases, [&](const auto& c) {
    TempDir dir;
    const std::string disk = dir / "disk";
    testsupport::make_dirs(disk);
    const std::string path = disk + "/ARCHIVE.ZIP";
    const std::string before = data + std::string(page, '\0') + c.end;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (::unshare(CLONE_NEWNS) != 0 ||
          ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
        ::_exit(77);
      }
      // The data, a hole of one page, and what follows it.
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd < 0 || ::pwrite(fd, data.data(), data.size(), 0) != page ||
          ::pwrite(fd, c.end.data(), c.end.size(), 2 * page) !=
              static_cast<ssize_t>(c.end.size()) ||
          ::ftruncate(fd, static_cast<off_t>(before.size())) != 0 || ::close(fd) != 0) {
        ::_exit(1);
      }
      // The rest of the disk filled.
      const int fill = ::open((disk + "/FILL").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      while (fill >= 0 && ::write(fill, data.data(), data.size()) > 0) {
      }
      host::Failure why;
      auto file = dos::TailFile::open_host(path, why);
      if (!file) ::_exit(2);
      const dos::TailFile::Result r = file->replace_tail(c.offset, c.tail, c.patch);
      std::ofstream(dir / "told") << static_cast<int>(r.written) << ' '
                                  << static_cast<int>(r.failure.kind) << ' ' << r.failure.error
                                  << ' ' << file->size() << ' ' << r.failure.subject;
      std::ifstream left(path, std::ios::binary);
      std::ofstream(dir / "left", std::ios::binary) << left.rdbuf();
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no tmpfs of our own can be mounted here";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::istringstream told(read_file(dir / "told"));
    int written = -1, kind = -1, error = -1;
    std::int64_t size = -1;
    std::string subject;
    told >> written >> kind >> error >> size >> subject;
    EXPECT_EQ(written, static_cast<int>(dos::TailFile::Written::damaged));
    EXPECT_EQ(kind, static_cast<int>(Kind::write_failed));
    EXPECT_EQ(error, ENOSPC);
    EXPECT_EQ(subject, path);
    EXPECT_EQ(size, static_cast<std::int64_t>(before.size()));
    EXPECT_EQ(read_file(dir / "left"), before);
  });
}

}  // namespace
