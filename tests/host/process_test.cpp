#include "platform/host/process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tests/support/read_until.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/table.hpp"

namespace {

using host::Failure;
using host::ProcessLaunch;
using testsupport::for_each_row;

ProcessLaunch shell(const std::string& script) {
  ProcessLaunch launch;
  launch.program = "/bin/sh";
  launch.arguments = {"sh", "-c", script};
  return launch;
}

// Everything a descriptor gives until its writers are gone.
std::string drain(int fd) {
  return testsupport::read_to_end(fd, std::chrono::seconds(60));
}

TEST(Process, HowAProgramEndsComesBackAsAValue) {
  struct Case {
    const char* script;
    Failure::Kind kind;
    int failure_status;
    int status;
  };
  static const Case cases[] = {
      {"exit 0", Failure::Kind::none, 0, 0},
      {"exit 3", Failure::Kind::exit_status, 3, 3},
      {"kill -TERM $$", Failure::Kind::signalled, SIGTERM, 128 + SIGTERM},
      {"kill -KILL $$", Failure::Kind::signalled, SIGKILL, 128 + SIGKILL},
  };
  for_each_row(cases, [&](const Case& c) {
    const host::ProcessExit exit = host::run_process(shell(c.script));
    EXPECT_EQ(exit.failure.kind, c.kind) << c.script;
    EXPECT_EQ(exit.failure.status, c.failure_status) << c.script;
    EXPECT_EQ(exit.status, c.status) << c.script;
    EXPECT_EQ(exit.ok(), c.kind == Failure::Kind::none) << c.script;
    if (c.kind != Failure::Kind::none) {
      EXPECT_EQ(exit.failure.subject, "/bin/sh") << c.script;
    }
  });
}

TEST(Process, AProgramThatCannotStartSaysWhy) {
  ProcessLaunch launch;
  launch.program = "/nonexistent/pkzip";
  host::Process p = host::start_process(launch);
  EXPECT_FALSE(p.running());
  const host::ProcessExit exit = p.wait();
  EXPECT_EQ(exit.failure.kind, Failure::Kind::spawn_failed);
  EXPECT_EQ(exit.failure.error, ENOENT);
  EXPECT_EQ(exit.failure.subject, "/nonexistent/pkzip");
  EXPECT_EQ(exit.status, 127);

  // A bare name is looked up on PATH.
  launch.program = "no-such-program-anywhere";
  EXPECT_EQ(host::run_process(launch).failure.kind, Failure::Kind::spawn_failed);
  launch.program = "true";
  EXPECT_TRUE(host::run_process(launch).ok());
}

TEST(Process, StandardStreamsAreTheGivenDescriptorsOrNul) {
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  int in[2];
  ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(::write(in[1], "line\n", 5), 5);
  ::close(in[1]);

  // Given input, output and error.
  ProcessLaunch launch = shell("cat; echo err >&2");
  launch.input_fd = in[0];
  launch.output_fd = out[1];
  launch.error_fd = out[1];
  host::Process p = host::start_process(launch);
  ::close(out[1]);
  ::close(in[0]);
  EXPECT_EQ(drain(out[0]), "line\nerr\n");
  EXPECT_TRUE(p.wait().ok());
  ::close(out[0]);

  // Input defaults to nul: a reader ends at once instead of waiting.
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  launch = shell("cat; echo end; echo err >&2");
  launch.output_fd = out[1];
  launch.error_fd = host::null_fd;
  p = host::start_process(launch);
  ::close(out[1]);
  EXPECT_EQ(drain(out[0]), "end\n");
  EXPECT_TRUE(p.wait().ok());
  ::close(out[0]);
}

TEST(Process, TheEnvironmentGetsTheSpecsVariables) {
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  const testsupport::ScopedEnv ours("PINWEX_PROCESS_TEST", "ours");
  ProcessLaunch launch = shell("echo \"$PINWEX_PROCESS_TEST $PINWEX_PROCESS_NEW\"");
  launch.output_fd = out[1];
  launch.environment = {{"PINWEX_PROCESS_TEST", "theirs"}, {"PINWEX_PROCESS_NEW", "new"}};
  host::Process p = host::start_process(launch);
  ::close(out[1]);
  EXPECT_EQ(drain(out[0]), "theirs new\n");
  EXPECT_TRUE(p.wait().ok());
  ::close(out[0]);
}

// A time limit stops the program and everything it started: the group.
TEST(Process, ATimeLimitStopsTheWholeGroup) {
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  // The grandchild reports its pid, then both sleep past the limit.
  ProcessLaunch launch = shell("sleep 30 & echo $!; wait");
  launch.output_fd = out[1];
  host::Process p = host::start_process(launch);
  ::close(out[1]);
  char buf[32] = {};
  ssize_t n = 0;
  while ((n = ::read(out[0], buf, sizeof buf - 1)) < 0 && errno == EINTR) {
  }
  ::close(out[0]);
  ASSERT_GT(n, 0);
  const pid_t grandchild = static_cast<pid_t>(std::stol(buf));
  const pid_t group = p.pid();
  EXPECT_EQ(::getpgid(p.pid()), p.pid()) << "the program leads a group of its own";

  const host::ProcessExit exit = p.wait(1);
  EXPECT_EQ(exit.failure.kind, Failure::Kind::timed_out);
  EXPECT_EQ(exit.failure.status, 1);
  EXPECT_EQ(exit.status, 128 + SIGKILL);
  EXPECT_FALSE(p.running());
  // The orphaned sleep is reaped by init; give it a moment to go.
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    gone = ::kill(grandchild, 0) != 0 && errno == ESRCH;
    if (!gone) ::usleep(10000);
  }
  EXPECT_TRUE(gone) << "the grandchild outlived the limit";
  EXPECT_NE(::kill(-group, 0), 0);
}

TEST(Process, StartedWithoutWaitingThenWaitedOn) {
  // It waits for its input, which we hold open until it has been asked.
  int in[2];
  ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
  ProcessLaunch launch = shell("read x; exit 4");
  launch.input_fd = in[0];
  host::Process p = host::start_process(launch);
  ::close(in[0]);
  ASSERT_TRUE(p.running());
  EXPECT_FALSE(p.try_wait().has_value());
  ::close(in[1]);
  const host::ProcessExit exit = p.wait(5);
  EXPECT_EQ(exit.failure.kind, Failure::Kind::exit_status);
  EXPECT_EQ(exit.status, 4);

  // A Process dropped while running stops its program.
  pid_t pid = 0;
  {
    host::Process sleeper = host::start_process(shell("exec sleep 30"));
    pid = sleeper.pid();
    ASSERT_GT(pid, 0);
  }
  EXPECT_NE(::kill(pid, 0), 0) << "a dropped Process left its program running";
}

// The child starts with an empty signal mask and default actions for the
// signals we ignore or catch, whatever thread starts it.
TEST(Process, SignalsAreResetInTheChild) {
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTERM);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &block, &old), 0);
  struct sigaction ignore = {}, old_pipe = {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &old_pipe);

  const host::ProcessExit blocked = host::run_process(shell("kill -TERM $$; exit 0"));
  const host::ProcessExit ignored = host::run_process(shell("kill -PIPE $$; exit 0"));

  ::sigaction(SIGPIPE, &old_pipe, nullptr);
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  EXPECT_EQ(blocked.failure.kind, Failure::Kind::signalled);
  EXPECT_EQ(blocked.failure.status, SIGTERM);
  EXPECT_EQ(ignored.failure.kind, Failure::Kind::signalled);
  EXPECT_EQ(ignored.failure.status, SIGPIPE);
}

// A program leads a group of its own, or on request a session of its own
// (then it has no controlling terminal to draw on).
TEST(Process, OwnGroupOrOwnSession) {
  // Field 5 of /proc/PID/stat is the group, field 6 the session.
  const char* script =
      "set -- $(cut -d' ' -f5,6 /proc/$$/stat); "
      "[ \"$1\" = $$ ] || exit 1; [ \"$2\" = $$ ] && exit 2; exit 0";
  EXPECT_EQ(host::run_process(shell(script)).status, 0);
  ProcessLaunch launch = shell(script);
  launch.new_session = true;
  EXPECT_EQ(host::run_process(launch).status, 2);
}

}  // namespace
