/*
 * Sends this test program's diagnostics to a file for the life of a scope and takes the lines of
 * such a file apart. The capture owns a ScopedEnv on the diagnostics variable and restarts
 * diagnostics_setup each time that variable changes. The constructor unsets it and restarts, `to`
 * and `set` point it somewhere and restart, and the destructor restores the variable before the
 * last restart, so that restart starts from the variable as found.
 */
#include "tests/support/diagnostics_capture.hpp"

#include <regex>
#include <sstream>

#include "common/diagnostics_setup.hpp"
#include "tests/support/node.hpp"

namespace testsupport {

std::string DiagnosticsLine::without_time() const {
  // Rebuilt from the parts, so the time and the space after it drop out; a line not of the shape
  // comes back unchanged.
  return well_formed ? program + "[node " + node + "]: " + cause : whole;
}

std::vector<DiagnosticsLine> diagnostics_lines(const std::string& text) {
  // The node part takes digits and hyphens; any line that does not match keeps only `whole`, with
  // `well_formed` false.
  static const std::regex shape(
      R"(^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) ([a-zA-Z]+)\[node ([0-9-]+)\]: (.*)$)");
  std::vector<DiagnosticsLine> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    DiagnosticsLine l;
    l.whole = line;
    std::smatch m;
    if (std::regex_match(line, m, shape)) {
      l.well_formed = true;
      l.time = m[1];
      l.program = m[2];
      l.node = m[3];
      l.cause = m[4];
    }
    out.push_back(std::move(l));
  }
  return out;
}

DiagnosticsCapture::DiagnosticsCapture()
    : variable_(diagnostics_setup::diagnostics_variable, nullptr) {
  diagnostics_setup::start("pinwex", "");
}

DiagnosticsCapture::DiagnosticsCapture(const std::string& path, std::string_view program,
                                       std::string_view node)
    : DiagnosticsCapture() {
  to(path, program, node);
}

DiagnosticsCapture::~DiagnosticsCapture() {
  // Restore comes first so that the restart below reads the variable as it was before the capture.
  variable_.restore();
  diagnostics_setup::start("pinwex", "");
}

void DiagnosticsCapture::to(const std::string& path, std::string_view program,
                            std::string_view node) {
  path_ = path;
  set(path.c_str(), program, node);
}

void DiagnosticsCapture::set(const char* value, std::string_view program, std::string_view node) {
  variable_.set(value);
  diagnostics_setup::start(program, node);
}

std::string DiagnosticsCapture::text() const {
  // An empty `path_` means `to` was never called, so the file system is not touched.
  return !path_.empty() && file_exists(path_) ? read_file(path_) : "";
}

}  // namespace testsupport
