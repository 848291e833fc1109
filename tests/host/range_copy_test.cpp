// A range of one file appended to another, whichever way the kernel is
// asked to move it (a pipe for large ranges, copy_file_range for small
// ones, a buffer when the target lies just past the source in a page):
// the target holds what it held, then exactly the range, and a source
// that ends early fails the copy instead of leaving a short file that
// looks whole.
#include "platform/host/range_copy.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tests/support/node.hpp"

namespace {

using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

std::string noise(std::size_t n) {
  std::string s(n, '\0');
  unsigned x = 99;
  for (char& c : s) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 16);
  return s;
}

constexpr std::int64_t mb = 1 << 20;

struct Case {
  const char* what;
  std::size_t head;     // bytes already in the target
  std::int64_t offset;  // where the range starts in the source
  std::int64_t length;
};

TEST(RangeCopy, AppendsExactlyTheRangeWhereverItLands) {
  const std::string source = noise(3 * mb + 12345);
  const std::int64_t size = static_cast<std::int64_t>(source.size());
  const Case cases[] = {
      {"large, target 41 bytes further", 141, 100, size - 100},
      {"large, target 4 bytes further in its page", 104, 100, size - 100},
      {"large, target a page further", 4196, 100, size - 100},
      {"large, target before the source", 10, 4000, size - 4000},
      {"large, not a multiple of the pipe", 41, 0, mb + 17},
      {"small", 41, 500, 5000},
      {"small, target 1 byte further", 501, 500, 5000},
      {"the whole file onto nothing", 0, 0, size},
      {"nothing", 41, 100, 0},
  };
  TempDir dir;
  write_file(dir / "source", source);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string head = noise(c.head + 7).substr(7);
    write_file(dir / "target", head);
    const int in = ::open((dir / "source").c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open((dir / "target").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    ASSERT_EQ(::lseek(out, 0, SEEK_END), static_cast<off_t>(c.head));
    EXPECT_TRUE(host::copy_range(in, c.offset, out, c.length)) << std::strerror(errno);
    // The target's position is past what was copied: the next write follows.
    EXPECT_TRUE(::write(out, "END", 3) == 3);
    ::close(in);
    ::close(out);
    const std::string got = read_file(dir / "target");
    const std::string want =
        head +
        source.substr(static_cast<std::size_t>(c.offset), static_cast<std::size_t>(c.length)) +
        "END";
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
  }
}

TEST(RangeCopy, ASourceThatEndsEarlyFailsTheCopy) {
  const std::string source = noise(2 * mb);
  const std::int64_t size = static_cast<std::int64_t>(source.size());
  const Case cases[] = {
      {"large", 141, 100, size},
      {"large, target 4 bytes further in its page", 104, 100, size},
      {"small", 41, size - 1000, 5000},
      {"starting past the end", 41, size + 10, 10},
  };
  TempDir dir;
  write_file(dir / "source", source);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(dir / "target", std::string(c.head, 'h'));
    const int in = ::open((dir / "source").c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open((dir / "target").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(::lseek(out, 0, SEEK_END), 0);
    errno = 0;
    EXPECT_FALSE(host::copy_range(in, c.offset, out, c.length));
    EXPECT_EQ(errno, EIO);
    ::close(in);
    ::close(out);
  }
}

}  // namespace
