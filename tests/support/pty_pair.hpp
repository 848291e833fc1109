#pragma once
// Two pseudo-terminals joined by socat, as a null-modem cable between the
// node's COM port and a caller's modem, and programs run in the
// background with a device as their standard input and output.
#include <string>
#include <vector>

namespace testsupport {

class PtyPair {
 public:
  // Links `dir`/com_a and `dir`/com_b to the two ends, waiting until both
  // exist.
  explicit PtyPair(const std::string& dir);
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;
  const std::string& a() const { return a_; }
  const std::string& b() const { return b_; }

 private:
  std::string a_, b_;
  int pid_ = -1;
};

// A program started with `device` as standard input and output and its
// standard error in `err_path`; stopped when still running at the end.
class Background {
 public:
  Background(const std::vector<std::string>& argv, const std::string& device,
             const std::string& cwd, const std::string& err_path);
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  // Its exit code (128 + signal when killed) once it ended within
  // `timeout_s`, or -1 when it is still running.
  int wait(int timeout_s);

 private:
  int pid_ = -1;
  int code_ = -1;
};

}  // namespace testsupport
