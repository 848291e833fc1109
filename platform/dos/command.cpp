/*
 * Builds Command values by chained calls, each appending one word or setting one redirection or
 * variable and returning the same object, then renders them back as interpreter text; also splits
 * a multi-word setting apart.
 */
#include "platform/dos/command.hpp"

namespace dos {

Command Command::program(std::string name) {
  return Command(Kind::program, std::move(name));
}

Command Command::builtin(std::string name) {
  return Command(Kind::builtin, std::move(name));
}

Command& Command::fixed(std::string word) {
  words_.push_back({Word::Type::fixed, {}, std::move(word)});
  return *this;
}

Command& Command::value(std::string word) {
  words_.push_back({Word::Type::value, {}, std::move(word)});
  return *this;
}

Command& Command::path(std::string dos_path, std::string prefix) {
  words_.push_back({Word::Type::path, std::move(prefix), std::move(dos_path)});
  return *this;
}

Command& Command::input_from(std::string dos_path) {
  input_ = std::move(dos_path);
  return *this;
}

Command& Command::output_to(std::string dos_path) {
  output_ = std::move(dos_path);
  return *this;
}

Command& Command::environment(std::string name, std::string value) {
  environment_.emplace_back(std::move(name), std::move(value));
  return *this;
}

// Each word follows one space, its prefix glued on; redirections come last. With name pkzip, words
// -a and X:\F.ZIP, and output nul, the text is "pkzip -a X:\F.ZIP >nul".
std::string Command::text() const {
  std::string out = name_;
  for (const Word& w : words_) {
    out += ' ';
    out += w.prefix;
    out += w.text;
  }
  if (input_) out += " <" + *input_;
  if (output_) out += " >" + *output_;
  return out;
}

// Runs of blanks or tabs, leading and trailing included, give no empty words: " a\tb " yields a
// and b; an all-blank string yields none.
std::vector<std::string> split_words(std::string_view s) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
    if (j > i) out.emplace_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

}  // namespace dos
