#pragma once
// Test support: the sysop's diagnostics as a test sees them. A capture
// sends this test program's lines to a file for the length of a scope, as
// a sysop's PINWEX_DIAGNOSTICS would; the lines of such a file (this
// program's or a node's) come back taken apart.
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/scoped_env.hpp"

namespace testsupport {

// "YYYY-MM-DD HH:MM:SS program[node N]: cause", taken apart.
struct DiagnosticsLine {
  std::string whole;
  bool well_formed = false;  // of that shape; the parts below empty if not
  std::string time, program, node, cause;

  // "program[node N]: cause": the line without its time (the whole line
  // when it is not of the shape).
  std::string without_time() const;
};

std::vector<DiagnosticsLine> diagnostics_lines(const std::string& text);

// Diagnostics off until `to` or `set` says where; at the end the variable
// as found, and diagnostics started again from it.
class DiagnosticsCapture {
 public:
  DiagnosticsCapture();
  // At once to `path`, naming `program` and `node`.
  DiagnosticsCapture(const std::string& path, std::string_view program, std::string_view node);
  ~DiagnosticsCapture();
  DiagnosticsCapture(const DiagnosticsCapture&) = delete;
  DiagnosticsCapture& operator=(const DiagnosticsCapture&) = delete;

  // Lines go to `path` from now on, naming `program` and `node`.
  void to(const std::string& path, std::string_view program, std::string_view node);
  // The variable as a sysop may leave it (null: unset), and diagnostics
  // started from it.
  void set(const char* value, std::string_view program, std::string_view node);

  // The file of the last `to` ("" when none): its text ("" when there is no
  // such file) and its lines.
  const std::string& path() const { return path_; }
  std::string text() const;
  std::vector<DiagnosticsLine> lines() const { return diagnostics_lines(text()); }

 private:
  ScopedEnv variable_;
  std::string path_;
};

}  // namespace testsupport
