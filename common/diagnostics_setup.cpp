#include "common/diagnostics_setup.hpp"

#include <cstdlib>
#include <string>

namespace diagnostics_setup {

host::DiagnosticsTarget target(const char* value) {
  host::DiagnosticsTarget t;
  if (value == nullptr || *value == '\0') return t;
  t.setting = std::string(diagnostics_variable) + "=" + value;
  if (std::string_view(value) == "syslog") {
    t.kind = host::DiagnosticsTarget::Kind::syslog;
  } else {
    t.kind = host::DiagnosticsTarget::Kind::file;
    t.path = value;
  }
  return t;
}

void start(std::string_view program, std::string_view node) {
  // Set once this program exported a node of its own: a later start
  // without a node must not take ours back as a parent's.
  static bool exported = false;
  std::string named(node);
  if (!named.empty()) {
    ::setenv(node_variable, named.c_str(), 1);
    exported = true;
  } else if (const char* inherited = std::getenv(node_variable); inherited && !exported) {
    named = inherited;
  }
  host::diagnostics_to(target(std::getenv(diagnostics_variable)), program, named);
}

}  // namespace diagnostics_setup
