/*
 * Trims, pads, counts and replaces on whole strings: trimmed and strsetsz return new strings,
 * while strtrim and strsrep change theirs in place.
 */
#include "common/text.hpp"

#include <cctype>

namespace text {

bool is_white(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

void strtrim(std::string& s) {
  // Walks n back over trailing white space only, so "  ab \t" becomes "  ab".
  std::size_t n = s.size();
  while (n > 0 && is_white(s[n - 1])) --n;
  s.resize(n);
}

std::string trimmed(std::string_view s) {
  std::string out(s);
  strtrim(out);
  return out;
}

std::string strsetsz(std::string_view s, std::size_t n) {
  std::string out(s.substr(0, n));
  out.resize(n, ' ');
  return out;
}

std::size_t striocc(std::string_view s, char c) {
  // Both sides go through toupper, so 'a' and 'A' count alike.
  const int want = std::toupper(static_cast<unsigned char>(c));
  std::size_t count = 0;
  for (char x : s) {
    if (std::toupper(static_cast<unsigned char>(x)) == want) ++count;
  }
  return count;
}

std::size_t strocc(std::string_view s, char c) {
  std::size_t count = 0;
  for (char x : s) {
    if (x == c) ++count;
  }
  return count;
}

bool strsrep(std::string& s, std::string_view word, std::string_view with) {
  // An empty word would be found at position 0 and `with` inserted there, so it reports false
  // instead.
  if (word.empty()) return false;
  const std::size_t at = s.find(word);
  if (at == std::string::npos) return false;
  s.replace(at, word.size(), with);
  return true;
}

}  // namespace text
