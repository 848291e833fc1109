// gifcom: writes the GIF comment extension that pinwex inserts into GIF
// pictures (the file PINWEX.CFG names as the GIF comment, GIFCOM.EXT).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "tools/gifcom/comment_extension.hpp"

namespace {

constexpr const char* usage_text = "Usage: gifcom [-o OUTPUT] [TEXT... | -f FILE | -]\n";

constexpr const char* help_text =
    "\n"
    "Writes a GIF comment extension holding TEXT (the words joined by blanks),\n"
    "the bytes of FILE, or standard input when neither is given or FILE is -.\n"
    "The extension goes to OUTPUT, or to standard output.\n"
    "\n"
    "  gifcom -o GIFCOM.EXT \"Downloaded from The Pit BBS\"\n"
    "\n"
    "Exit status: 0, 1 when a file cannot be read or written, 2 on bad usage.\n";

// Reports the reason and the usage line on standard error; its 2 is the bad-usage exit status,
// which main returns directly.
int bad_usage(const char* why) {
  std::fprintf(stderr, "gifcom: %s\n%s", why, usage_text);
  return 2;
}

// The whole stream, or nothing when a read failed (a closed descriptor, a
// folder, a file we may not read): an empty comment is never the answer
// to input that could not be read.
std::optional<std::string> read_all(std::FILE* in) {
  std::string bytes;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) bytes.append(buf, n);
  // ferror separates a failed read from a merely empty stream, which still yields an empty string.
  if (std::ferror(in)) return std::nullopt;
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words;
  std::optional<std::string> input_file;
  std::optional<std::string> output_file;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(usage_text, stdout);
      std::fputs(help_text, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::fputs("gifcom " PINWEX_VERSION "\n", stdout);
      return 0;
    }
    if (arg == "-o" || arg == "-f") {
      // Each of -o and -f consumes the next argument as its file name, so it is never read as a
      // word.
      if (i + 1 >= argc) return bad_usage("option needs a file name");
      (arg == "-o" ? output_file : input_file) = argv[++i];
    } else if (arg == "--") {
      // After --, every remaining argument is a word, even one starting with a dash.
      words.insert(words.end(), argv + i + 1, argv + argc);
      break;
    } else if (arg == "-") {
      input_file = "-";
    } else if (arg.size() > 1 && arg[0] == '-') {
      return bad_usage(("unknown option " + arg).c_str());
    } else {
      words.push_back(arg);
    }
  }
  if (input_file && !words.empty()) return bad_usage("give TEXT or a file, not both");

  std::string text;
  if (!words.empty()) {
    // Words are joined by single blanks: hello and world become hello world.
    for (std::size_t i = 0; i < words.size(); ++i) text += (i ? " " : "") + words[i];
  } else if (input_file && *input_file != "-") {
    std::FILE* in = std::fopen(input_file->c_str(), "rb");
    auto bytes = in ? read_all(in) : std::nullopt;
    // errno is saved before fclose, which may change it; if fopen failed it holds fopen's reason.
    const int err = errno;
    if (in) std::fclose(in);
    if (!bytes) {
      std::fprintf(stderr, "gifcom: cannot read %s: %s\n", input_file->c_str(), std::strerror(err));
      return 1;
    }
    text = std::move(*bytes);
  } else {
    auto bytes = read_all(stdin);
    if (!bytes) {
      std::fprintf(stderr, "gifcom: cannot read standard input: %s\n", std::strerror(errno));
      return 1;
    }
    text = std::move(*bytes);
  }

  const std::string extension = gifcom::comment_extension(text);
  if (output_file) {
    // Binary mode keeps the length bytes from newline translation; trunc drops any older contents.
    std::ofstream out(*output_file, std::ios::binary | std::ios::trunc);
    if (out) out.write(extension.data(), static_cast<std::streamsize>(extension.size()));
    // Closing flushes the buffer, so a late write failure shows up here before the check.
    if (out) out.close();
    if (!out) {
      std::fprintf(stderr, "gifcom: cannot write %s: %s\n", output_file->c_str(),
                   std::strerror(errno));
      return 1;
    }
    return 0;
  }
  std::cout.write(extension.data(), static_cast<std::streamsize>(extension.size()));
  // Flushing first makes a failed write visible in the stream state before the exit status is
  // chosen.
  std::cout.flush();
  if (!std::cout) {
    std::fputs("gifcom: cannot write standard output\n", stderr);
    return 1;
  }
  return 0;
}
