// The test support's reading of a descriptor: until some text comes (ending at
// the text, at the writers' end or at the deadline), to the end, or what is
// there now.
#include "tests/support/read_until.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

#include "tests/support/node.hpp"

namespace {

using namespace std::chrono_literals;
using testsupport::read_path_until;
using testsupport::read_until;

struct Pipe {
  int fd[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe2(fd, O_CLOEXEC), 0); }
  ~Pipe() {
    close_writer();
    if (fd[0] >= 0) ::close(fd[0]);
  }
  void say(const std::string& text) const {
    ASSERT_EQ(::write(fd[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void close_writer() {
    if (fd[1] >= 0) ::close(fd[1]);
    fd[1] = -1;
  }
};

// The text may come in pieces; all that came is returned, the text included.
TEST(ReadUntil, EndsOnceTheTextHasComeInPieces) {
  Pipe p;
  p.say("ready: 12");
  auto reading = std::async(std::launch::async, [&] { return read_until(p.fd[0], "1234\n", 60s); });
  p.say("34\nafter");
  EXPECT_EQ(reading.get().substr(0, 12), "ready: 1234\n");
}

// A writer that is gone ends the wait with what it said; the timeout is far
// beyond the test's own, so only the end of file can end it.
TEST(ReadUntil, EndsWhenTheWritersAreGone) {
  Pipe p;
  p.say("partial");
  p.close_writer();
  EXPECT_EQ(read_until(p.fd[0], "never", 3600s), "partial");
}

// Reading to the end takes everything, across writes, until the writers
// are gone; the timeout is far beyond the test's own.
TEST(ReadUntil, ToTheEndTakesAllTheWritersGave) {
  Pipe p;
  p.say("one ");
  p.say("two");
  p.close_writer();
  EXPECT_EQ(testsupport::read_to_end(p.fd[0], 3600s), "one two");
}

// What is queued comes at once while the writer stays: no waiting for more
// (a wait would last until the test's own time limit ends it).
TEST(ReadUntil, QueuedIsWhatIsThereNow) {
  Pipe p;
  EXPECT_EQ(testsupport::read_queued(p.fd[0]), "");
  p.say("there");
  EXPECT_EQ(testsupport::read_queued(p.fd[0]), "there");
  EXPECT_EQ(testsupport::read_queued(p.fd[0]), "");
}

// A writer that stays silent: the deadline ends the wait with what came.
TEST(ReadUntil, EndsAtTheDeadline) {
  Pipe p;
  p.say("some");
  EXPECT_EQ(read_until(p.fd[0], "never", 100ms), "some");
}

// A FIFO read before any writer has opened it is not at its end: the
// writer's words still arrive. A path that cannot be opened gives "".
TEST(ReadUntil, AFifoWaitsForItsFirstWriter) {
  testsupport::TempDir dir;
  const std::string fifo = dir / "said";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto writer = std::async(std::launch::async, [&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, "4321\n", 5) == 5;
    ::close(fd);
    return ok;
  });
  EXPECT_EQ(read_path_until(fifo, "\n", 60s), "4321\n");
  EXPECT_TRUE(writer.get());
  EXPECT_EQ(read_path_until(dir / "missing", "\n", 60s), "");
}

}  // namespace
