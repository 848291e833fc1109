#pragma once
// Test support: a word put into a shell script the tests write, as one
// word whatever it holds (spaces, quotes, dollars).
#include <string>

namespace testsupport {

inline std::string sh_quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace testsupport
