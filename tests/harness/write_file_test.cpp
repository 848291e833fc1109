// The test support's own file writing: a script it writes while another
// thread starts a program must not be open in that program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "tests/support/node.hpp"
#include "tests/support/read_until.hpp"

namespace {

using testsupport::read_file;
using testsupport::TempDir;

// The flags /proc gives for this process's descriptor open for writing on
// `path`, or -1 while there is none.
long writing_descriptor_flags(const std::string& path) {
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(fd.path(), ec) != path || ec) continue;
    const std::string info = read_file("/proc/self/fdinfo/" + fd.path().filename().string());
    const std::size_t at = info.find("flags:");
    if (at == std::string::npos) continue;
    const long flags = std::stol(info.substr(at + 6), nullptr, 8);
    if ((flags & O_ACCMODE) == O_WRONLY) return flags;
  }
  return -1;
}

TEST(WriteFile, TheDescriptorIsNotInheritedByProgramsStartedMeanwhile) {
  TempDir dir;
  const std::string fifo = dir / "script";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // More than a pipe holds: write_file stays in its write, descriptor
  // open, until this side reads.
  const std::string bytes(1 << 20, 'x');
  auto writing = std::async(std::launch::async, [&] { testsupport::write_file(fifo, bytes); });
  const int in = ::open(fifo.c_str(), O_RDONLY);
  ASSERT_GE(in, 0);
  long flags = -1;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((flags = writing_descriptor_flags(fifo)) < 0 &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::yield();
  }
  EXPECT_NE(flags, -1) << "write_file's descriptor never seen";
  EXPECT_NE(flags & O_CLOEXEC, 0) << std::oct << flags;
  const std::string got = testsupport::read_to_end(in, std::chrono::seconds(60));
  ::close(in);
  writing.get();
  EXPECT_EQ(got, bytes);
}

}  // namespace
