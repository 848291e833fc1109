#pragma once
// The one way this project starts another program: posix_spawn with an
// argument vector (never a shell), in a process group of its own so that a
// time limit or our own death stops everything it started, with the signal
// mask emptied and the signals we ignore or catch put back to their
// defaults. What happened comes back as a value: a host::Failure for a
// program that could not start, failed, was killed or ran too long.
#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/failure.hpp"

namespace host {

// Descriptor values with a meaning of their own in ProcessLaunch.
inline constexpr int inherit_fd = -1;  // the child gets ours
inline constexpr int null_fd = -2;     // the child gets /dev/null

struct ProcessLaunch {
  // A path (it holds a '/') or a bare name looked up on PATH.
  std::string program;
  // The argument vector, argv[0] first; empty means {program}.
  std::vector<std::string> arguments;
  // Standard input, output and error: a descriptor of ours (duplicated
  // onto 0, 1, 2 in the child), inherit_fd or null_fd. Input defaults to
  // /dev/null so that no program can wait for a key.
  int input_fd = null_fd;
  int output_fd = inherit_fd;
  int error_fd = inherit_fd;
  // The folder it starts in (a host path); empty: ours. A program that
  // cannot enter it does not start.
  std::string folder;
  // Variables set in the child's copy of our environment, replacing ours.
  std::vector<std::pair<std::string, std::string>> environment;
  // A session of its own instead of only a group: the program then has
  // no controlling terminal (a benchmark's node must not draw on ours).
  bool new_session = false;
};

struct ProcessExit {
  // none: exited with status 0. exit_status (status), signalled (signal),
  // timed_out (the limit in seconds), spawn_failed (errno).
  Failure failure;
  // The status a shell would show: the exit status, 128 + signal when
  // killed (a time-out is 128 + SIGKILL), 127 when it could not start.
  int status = 0;
  bool ok() const { return !failure; }
};

// A started program. Move-only; a Process dropped while its program still
// runs stops the program's group and reaps it, so none is left behind.
class Process {
 public:
  Process() = default;
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();

  // True while there is a program to wait for.
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Waits for the end. time_limit_s 0 waits as long as it takes; past the
  // limit the group gets SIGTERM, then SIGKILL after a grace of two
  // seconds. A Process that never started returns its spawn failure.
  ProcessExit wait(int time_limit_s = 0);

  // The exit if the program has ended, without waiting.
  std::optional<ProcessExit> try_wait();

  // Stops the program's group now (SIGTERM, then SIGKILL) and reaps it.
  ProcessExit stop();

  // Bytes the program has read and written so far (any descriptor), for
  // telling a program at work from one stuck; nothing where the system
  // does not say.
  std::optional<unsigned long long> io_count() const;

 private:
  friend Process start_process(const ProcessLaunch& launch);
  ProcessExit finish(int wstatus);
  void release();

  pid_t pid_ = 0;
  int pidfd_ = -1;  // readable when the program ends; -1 where unsupported
  std::string program_;
  ProcessExit start_failure_;
};

// Bytes of argument text a program we start may be given, after our
// environment and a margin: a longer command line fails with E2BIG.
std::size_t argument_room();

// Starts the program and returns at once.
Process start_process(const ProcessLaunch& launch);

// Starts the program and waits for its end (time_limit_s 0: no limit).
ProcessExit run_process(const ProcessLaunch& launch, int time_limit_s = 0);

}  // namespace host
