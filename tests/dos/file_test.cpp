#include "platform/dos/file.hpp"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>

#include "platform/dos/copy_builtin.hpp"
#include "platform/dos/directory.hpp"
#include "platform/dos/file_snapshot.hpp"
#include "platform/dos/host_path.hpp"
#include "platform/dos/tail_file.hpp"
#include "tests/support/drive_map.hpp"
#include "tests/support/node.hpp"
#include "tests/support/table.hpp"

namespace {

using testsupport::for_each_row;
using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

// The file opened, or nothing; the cause is checked by the tests of it.
std::optional<dos::File> opened(std::string_view path, dos::Mode mode) {
  host::Failure why;
  return dos::File::open(path, mode, why);
}
std::optional<dos::TextReader> reader_on(std::string_view path) {
  host::Failure why;
  auto reader = dos::TextReader::open(path, why);
  EXPECT_TRUE(reader.has_value()) << why.describe();
  return reader;
}

TEST(TextMode, ConversionsBothWays) {
  EXPECT_EQ(dos::to_dos_text("a\nb\n"), "a\r\nb\r\n");
  EXPECT_EQ(dos::from_dos_text("a\r\nb\r\n"), "a\nb\n");
  EXPECT_EQ(dos::from_dos_text("lone\rcr\n"), "lone\rcr\n");
  EXPECT_EQ(dos::from_dos_text("text\r\n\x1a"
                               "garbage"),
            "text\n");
}

struct ReaderCase {
  std::string bytes;
  std::vector<std::string> lines;  // what read_line gives before at_end
};

TEST(TextReader, ReadsLinesAsFgetsDid) {
  const ReaderCase cases[] = {
      // A final line end costs one more read that finds nothing.
      {"A\r\nB\r\n", {"A\n", "B\n", ""}},
      {"A\nB\n", {"A\n", "B\n", ""}},
      // A last line without its end ends the list at once.
      {"A\r\nB", {"A\n", "B"}},
      {"", {""}},
      {"\r\n", {"\n", ""}},
      {"A\r\n\x1a", {"A\n", ""}},
      {"X\r", {"X\r"}},
  };
  TempDir dir;
  for_each_row(cases, [&](const auto& c) {
    write_file(dir / "list", c.bytes);
    auto reader = reader_on(dir / "list");
    ASSERT_TRUE(reader.has_value());
    std::vector<std::string> got;
    while (!reader->at_end()) got.push_back(reader->read_line());
    EXPECT_EQ(got, c.lines) << "bytes: [" << c.bytes << "]";
  });
}

TEST(TextReader, LongLinesAreHeldWhole) {
  TempDir dir;
  const std::string line(100000, 'x');
  write_file(dir / "list", line + "\r\n");
  auto reader = reader_on(dir / "list");
  ASSERT_TRUE(reader.has_value());
  EXPECT_EQ(reader->read_line(), line + "\n");
}

TEST(File, AppendTruncateAndModes) {
  TempDir dir;
  const std::string p = dir / "f.bin";
  EXPECT_FALSE(opened(p, dos::Mode::append_existing).has_value());
  {
    auto f = opened(p, dos::Mode::append_create);
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->write("hello"), 5);
  }
  {
    auto f = opened(p, dos::Mode::append_existing);
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->write(" world"), 6);
  }
  EXPECT_EQ(read_file(p), "hello world");
  {
    auto f = opened(p, dos::Mode::read_write);
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->write_at(0, "J", 1), 1);
    char buf[5] = {};
    EXPECT_EQ(f->read_at(6, buf, 5), 5);
    EXPECT_EQ(std::string(buf, 5), "world");
    EXPECT_TRUE(f->truncate(5));
    EXPECT_EQ(f->size(), 5);
  }
  EXPECT_EQ(read_file(p), "Jello");
  host::Failure why;
  EXPECT_FALSE(dos::File::open(dir.path(), dos::Mode::read, why).has_value());
  EXPECT_TRUE(why);
}

// Only regular files are opened (nul too; for appending the memory
// devices that never wait), and without waiting: a FIFO with no writer
// would block an open for reading for ever. The cause comes back.
TEST(File, OnlyRegularFilesAreOpenedAndTheCauseComesBack) {
  TempDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  for (dos::Mode mode : {dos::Mode::read, dos::Mode::read_write}) {
    host::Failure why;
    EXPECT_FALSE(dos::File::open(fifo, mode, why).has_value());
    EXPECT_EQ(why.kind, host::Failure::Kind::not_regular);
    EXPECT_EQ(why.subject, fifo);
  }
  // Opened for writing alone, a FIFO with no reader is refused by the
  // system at once (ENXIO) rather than waited on.
  for (dos::Mode mode : {dos::Mode::append_existing, dos::Mode::append_create}) {
    host::Failure why;
    EXPECT_FALSE(dos::File::open(fifo, mode, why).has_value());
    EXPECT_EQ(why.kind, host::Failure::Kind::open_failed);
    EXPECT_EQ(why.error, ENXIO);
  }
  host::Failure why;
  EXPECT_FALSE(dos::File::open(dir.path(), dos::Mode::read, why).has_value());
  EXPECT_EQ(why.kind, host::Failure::Kind::not_regular);
  EXPECT_EQ(why.error, EISDIR);
  EXPECT_FALSE(dos::File::open("/dev/zero", dos::Mode::read, why).has_value());
  EXPECT_EQ(why.kind, host::Failure::Kind::not_regular);
  EXPECT_FALSE(dos::File::open(dir / "missing", dos::Mode::read, why).has_value());
  EXPECT_EQ(why.kind, host::Failure::Kind::open_failed);
  EXPECT_EQ(why.error, ENOENT);
  EXPECT_FALSE(dos::File::open("Q:\\X", dos::Mode::read, why).has_value());
  EXPECT_EQ(why.kind, host::Failure::Kind::unmapped_drive);
  EXPECT_EQ(why.error, 0);  // our rule refused it; the system was not asked
  // The text readers hand the same cause on, not an errno to rebuild it from.
  EXPECT_FALSE(dos::TextReader::open(fifo, why).has_value());
  EXPECT_EQ(why.kind, host::Failure::Kind::not_regular);
  EXPECT_EQ(why.subject, fifo);
  EXPECT_FALSE(dos::read_text(dir.path(), why).has_value());
  EXPECT_EQ(why.kind, host::Failure::Kind::not_regular);
  EXPECT_EQ(why.error, EISDIR);

  EXPECT_TRUE(opened("NUL", dos::Mode::read).has_value());
  EXPECT_TRUE(opened("nul", dos::Mode::append_existing).has_value());
  EXPECT_TRUE(opened("/dev/full", dos::Mode::append_existing).has_value());
}

// A file is rewritten in place only under its one name: not through a
// symbolic link, not when a hard link gives it a second name.
TEST(File, RewritingRefusesLinks) {
  TempDir dir;
  const std::string master = dir / "MASTER.GIF";
  write_file(master, "master");
  ASSERT_EQ(::symlink(master.c_str(), (dir / "SYM.GIF").c_str()), 0);
  ASSERT_EQ(::link(master.c_str(), (dir / "HARD.GIF").c_str()), 0);
  for (const char* name : {"SYM.GIF", "HARD.GIF"}) {
    host::Failure why;
    EXPECT_FALSE(dos::File::open(dir / name, dos::Mode::read_write, why).has_value()) << name;
    EXPECT_EQ(why.kind, host::Failure::Kind::refused) << name;
    // Reading through them is fine.
    EXPECT_TRUE(opened(dir / name, dos::Mode::read).has_value()) << name;
  }
  write_file(dir / "OWN.GIF", "own");
  EXPECT_TRUE(opened(dir / "OWN.GIF", dos::Mode::read_write).has_value());
  EXPECT_EQ(read_file(master), "master");
}

// COPY puts a new file in place of whatever held the target's name.
TEST(Copy, ReplacesLinksAtTheTargetNeverWritesThroughThem) {
  TempDir dir;
  testsupport::make_dirs(dir / "cd");
  testsupport::make_dirs(dir / "temp");
  write_file(dir / "cd/UTIL.ZIP", "util");
  write_file(dir / "cd/OTHER.ZIP", "other");
  ASSERT_EQ(::symlink((dir / "cd/OTHER.ZIP").c_str(), (dir / "temp/UTIL.ZIP").c_str()), 0);
  ASSERT_FALSE(dos::copy_file(dir / "cd/UTIL.ZIP", dir / "temp"));
  EXPECT_EQ(read_file(dir / "cd/OTHER.ZIP"), "other");
  EXPECT_EQ(read_file(dir / "temp/UTIL.ZIP"), "util");
  struct stat st;
  ASSERT_EQ(::lstat((dir / "temp/UTIL.ZIP").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));

  std::remove((dir / "temp/UTIL.ZIP").c_str());
  ASSERT_EQ(::link((dir / "cd/OTHER.ZIP").c_str(), (dir / "temp/UTIL.ZIP").c_str()), 0);
  ASSERT_FALSE(dos::copy_file(dir / "cd/UTIL.ZIP", dir / "temp/UTIL.ZIP"));
  EXPECT_EQ(read_file(dir / "cd/OTHER.ZIP"), "other");
  EXPECT_EQ(read_file(dir / "temp/UTIL.ZIP"), "util");
  ASSERT_EQ(::lstat((dir / "temp/UTIL.ZIP").c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 1u);

  // A FIFO as the source is refused without waiting for a writer.
  ASSERT_EQ(::mkfifo((dir / "cd/PIPE.ZIP").c_str(), 0644), 0);
  EXPECT_TRUE(dos::copy_file(dir / "cd/PIPE.ZIP", dir / "temp"));
  EXPECT_FALSE(testsupport::file_exists(dir / "temp/PIPE.ZIP"));
  // Nothing else was left in the folder.
  int entries = 0;
  for (DIR* d = ::opendir((dir / "temp").c_str()); d != nullptr; d = nullptr) {
    while (const dirent* e = ::readdir(d)) entries += e->d_name[0] != '.';
    ::closedir(d);
  }
  EXPECT_EQ(entries, 1);
}

}  // namespace

namespace {

// A path on a drive with no DOSDRIVE_<L> is refused by the drive map, not
// by the system: every operation says so in the same sentence, with no
// system error after it.
TEST(UnmappedDrive, EveryOperationSaysItInOneSentence) {
  ::unsetenv("DOSDRIVE_Q");
  dos::reload_drive_map();
  const std::string path = "Q:\\UTIL\\X.ZIP";
  const std::string sentence = "unmapped drive: Q:\\UTIL\\X.ZIP (DOSDRIVE_Q is not set)";
  const struct {
    const char* what;
    std::function<host::Failure()> run;
  } cases[] = {
      {"File::open",
       [&] {
         host::Failure why;
         dos::File::open(path, dos::Mode::read, why);
         return why;
       }},
      {"read_text",
       [&] {
         host::Failure why;
         dos::read_text(path, why);
         return why;
       }},
      {"replace_file", [&] { return dos::replace_file(path, "bytes"); }},
      {"make_directory", [&] { return dos::make_directory(path); }},
      {"copy_file from it", [&] { return dos::copy_file(path, "/tmp"); }},
      {"FileSnapshot::take",
       [&] {
         host::Failure why;
         dos::FileSnapshot::take(path, why);
         return why;
       }},
      {"TailFile::open",
       [&] {
         host::Failure why;
         dos::TailFile::open(path, why);
         return why;
       }},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.run().describe(), sentence) << c.what;
  }
}

}  // namespace
