#pragma once
// A command line of the DOS programs, built as a value. Each word is fixed
// text, a value, or a DOS path (possibly after a fixed prefix, as in
// -zC:\PCB\LOGO.TXT). A value is always one word whatever it holds, so no
// file name or setting can add a word, a redirection or a command.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dos {

class Command {
 public:
  enum class Kind { program, builtin };
  struct Word {
    enum class Type { fixed, value, path };
    Type type = Type::fixed;
    std::string prefix;  // fixed text glued before a path
    std::string text;
  };

  // An outside program, found on PATH or among the adapters.
  static Command program(std::string name);
  // A command of the interpreter itself: COPY or CLS.
  static Command builtin(std::string name);

  Command& fixed(std::string word);
  Command& value(std::string word);
  Command& path(std::string dos_path, std::string prefix = {});
  Command& input_from(std::string dos_path);  // "<path"
  Command& output_to(std::string dos_path);   // ">path"
  // A variable of the program's environment, set for this program alone
  // (a setting of the program, not of the sysop's environment); it is
  // not part of text().
  Command& environment(std::string name, std::string value);

  // The command line exactly as the DOS interpreter would have been given it.
  std::string text() const;

  Kind kind() const { return kind_; }
  const std::string& name() const { return name_; }
  const std::vector<Word>& words() const { return words_; }
  const std::optional<std::string>& input() const { return input_; }
  const std::optional<std::string>& output() const { return output_; }
  const std::vector<std::pair<std::string, std::string>>& environment() const {
    return environment_;
  }

 private:
  Command(Kind kind, std::string name) : kind_(kind), name_(std::move(name)) {}
  Kind kind_ = Kind::program;
  std::string name_;
  std::vector<Word> words_;
  std::optional<std::string> input_;
  std::optional<std::string> output_;
  std::vector<std::pair<std::string, std::string>> environment_;
};

// Splits a setting meant to hold several words (dszi) on blanks and tabs.
std::vector<std::string> split_words(std::string_view s);

}  // namespace dos
