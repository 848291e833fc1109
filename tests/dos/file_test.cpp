#include "platform/dos/file.hpp"

#include <gtest/gtest.h>

#include "tests/support/node.hpp"

namespace {

using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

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
  for (const auto& c : cases) {
    write_file(dir / "list", c.bytes);
    auto reader = dos::TextReader::open(dir / "list");
    ASSERT_TRUE(reader.has_value());
    std::vector<std::string> got;
    while (!reader->at_end()) got.push_back(reader->read_line());
    EXPECT_EQ(got, c.lines) << "bytes: [" << c.bytes << "]";
  }
}

TEST(TextReader, LongLinesAreHeldWhole) {
  TempDir dir;
  const std::string line(100000, 'x');
  write_file(dir / "list", line + "\r\n");
  auto reader = dos::TextReader::open(dir / "list");
  ASSERT_TRUE(reader.has_value());
  EXPECT_EQ(reader->read_line(), line + "\n");
}

TEST(File, AppendTruncateAndModes) {
  TempDir dir;
  const std::string p = dir / "f.bin";
  EXPECT_FALSE(dos::File::open(p, dos::Mode::append_existing).has_value());
  {
    auto f = dos::File::open(p, dos::Mode::append_create);
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->write("hello"), 5);
  }
  {
    auto f = dos::File::open(p, dos::Mode::append_existing);
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->write(" world"), 6);
  }
  EXPECT_EQ(read_file(p), "hello world");
  {
    auto f = dos::File::open(p, dos::Mode::read_write);
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->write_at(0, "J", 1), 1);
    char buf[5] = {};
    EXPECT_EQ(f->read_at(6, buf, 5), 5);
    EXPECT_EQ(std::string(buf, 5), "world");
    EXPECT_TRUE(f->truncate(5));
    EXPECT_EQ(f->size(), 5);
  }
  EXPECT_EQ(read_file(p), "Jello");
  int err = 0;
  EXPECT_FALSE(dos::File::open(dir.path(), dos::Mode::read, &err).has_value());
  EXPECT_NE(err, 0);
}

}  // namespace
