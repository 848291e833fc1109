#pragma once
// Text helpers that every part of both programs relies on. They work on
// whole std::string values: nothing here has a fixed size.
#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// Blank, tab, CR, LF, VT and FF: what the programs call white space.
bool is_white(char c);

// Removes trailing white space, never leading.
void strtrim(std::string& s);
std::string trimmed(std::string_view s);

// Cuts s to n characters or fills it with blanks up to n.
std::string strsetsz(std::string_view s, std::size_t n);

// Counts c in s, without (striocc) or with (strocc) regard to case.
std::size_t striocc(std::string_view s, char c);
std::size_t strocc(std::string_view s, char c);

// Replaces the first occurrence of `word` (case counts); false when absent.
bool strsrep(std::string& s, std::string_view word, std::string_view with);

}  // namespace text
