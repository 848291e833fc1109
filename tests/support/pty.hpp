#pragma once
// Test support: a pseudo-terminal standing in for the caller's serial
// line. The program under test writes to the slave side (by its path, or
// a descriptor it inherits); the test reads what the caller receives at
// the master side and compares the slave's settings before and after.
#include <termios.h>

#include <chrono>
#include <functional>
#include <string>

namespace testsupport {

class Pty {
 public:
  Pty();
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  int master() const { return master_; }
  // The test's own descriptor on the slave (blocking, kept open so the
  // line never hangs up on its own).
  int slave() const { return slave_; }
  const std::string& slave_path() const { return slave_path_; }

  // The caller hangs up: the master closes, the slave sees a hang-up.
  void close_master();

  termios settings() const;
  void set_settings(const termios& t);
  // Settings unlike a fresh pty's, so that "put back as found" shows.
  void set_distinct_settings();

  // Reads the master until `done(bytes)` holds or the timeout passes.
  std::string read_until(const std::function<bool(const std::string&)>& done,
                         std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Reads exactly n bytes (fewer only at the timeout).
  std::string read_bytes(std::size_t n,
                         std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Everything written to the slave so far: the test writes a marker
  // through its own slave descriptor and reads up to it, so what came
  // before is all there was; no waiting on silence.
  std::string drain();

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slave_path_;
};

// A readable description of termios differences, empty when equal.
std::string termios_difference(const termios& before, const termios& after);

// Reads a socket (or any descriptor) until the marker written to `peer`
// arrives: the same trick as Pty::drain for a socketpair.
std::string drain_socket(int read_fd, int peer_fd);

}  // namespace testsupport
