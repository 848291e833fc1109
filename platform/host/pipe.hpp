#pragma once
// A pipe from a program we start to us: its write end becomes the
// program's standard output or error (ProcessLaunch), and we read what it
// reports while it runs. Both ends are close-on-exec, so no other program
// keeps the pipe open and the read ends when the program does.
#include <cstddef>
#include <optional>

#include "platform/host/failure.hpp"

namespace host {

class Pipe {
 public:
  // A new pipe, or the failure (no descriptors left).
  static std::optional<Pipe> make(Failure* why = nullptr);

  Pipe(Pipe&& other) noexcept;
  Pipe& operator=(Pipe&& other) noexcept;
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe();

  int write_end() const { return write_fd_; }
  // For waiting on it (poll); read() takes what came.
  int read_end() const { return read_fd_; }
  // Our copy of the write end goes once the program has it: then the read
  // sees the end of the report when the program ends.
  void close_write_end();
  // Blocks for the next bytes; 0 at the end, -1 on an error.
  long read(char* bytes, std::size_t n);

 private:
  Pipe(int r, int w) : read_fd_(r), write_fd_(w) {}
  int read_fd_ = -1;
  int write_fd_ = -1;
};

}  // namespace host
