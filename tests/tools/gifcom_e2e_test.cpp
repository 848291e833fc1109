// The gifcom command: its ways in and out, and its output put through
// pinwex into a real picture, read back by gifsicle.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "tests/support/node.hpp"
#include "tests/support/table.hpp"
#include "tests/tools/comment_reader.hpp"
#include "tools/gifcom/comment_extension.hpp"

namespace {

using gifcom_test::text_of;
using testsupport::for_each_row;
using testsupport::NodeFolder;
using testsupport::Process;
using testsupport::read_file;
using testsupport::Result;
using testsupport::TempDir;
using testsupport::write_file;

// Runs gifcom with args after its own path, feeds input on standard input and starts it in cwd;
// the Result carries the exit code and both output streams.
Result gifcom_run(const std::vector<std::string>& args, const std::string& input = "",
                  const std::string& cwd = "") {
  Process p;
  p.argv = {testsupport::program("gifcom")};
  p.argv.insert(p.argv.end(), args.begin(), args.end());
  p.input = input;
  p.cwd = cwd;
  return testsupport::run(p);
}

// Every row expects these same bytes, so the command's output must match the library's
// comment_extension byte for byte, whichever way the text comes in or goes out.
TEST(GifcomCommand, TextFileOrStandardInputToFileOrStandardOutput) {
  TempDir dir;
  const std::string text = "Downloaded from\nThe Pit BBS\r\n";
  write_file(dir / "comment.txt", text);
  const std::string want = gifcom::comment_extension(text);
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string input;
  } cases[] = {
      {"a file to standard output", {"-f", dir / "comment.txt"}, ""},
      {"standard input", {}, text},
      {"standard input named by -", {"-"}, text},
      {"a file to a file", {"-f", dir / "comment.txt", "-o", dir / "OUT.EXT"}, ""},
  };
  for_each_row(cases, [&](const auto& c) {
    // Removes any output left by an earlier row so that row's file cannot pass this row's check;
    // the call's failure when the file is absent is ignored.
    std::remove((dir / "OUT.EXT").c_str());
    const Result r = gifcom_run(c.args, c.input);
    EXPECT_EQ(r.exit_code, 0) << c.what << r.err;
    // Only the file-to-file row has more than two arguments: {"-f", path} has two and still writes
    // to standard output, while {"-f", path, "-o", path} has four.
    const bool to_file = c.args.size() > 2;
    EXPECT_EQ(to_file ? read_file(dir / "OUT.EXT") : r.out, want) << c.what;
    if (to_file) {
      // With an output file, standard output must stay empty.
      EXPECT_EQ(r.out, "") << c.what;
    }
  });
  // Words are joined by single blanks.
  const Result words = gifcom_run({"Downloaded", "from", "The Pit"});
  EXPECT_EQ(words.exit_code, 0);
  // Three arguments, one holding a blank, come back as one text with a single blank between each.
  EXPECT_EQ(text_of(words.out), "Downloaded from The Pit");
  // "--" ends the options, so the "-o" after it is taken as the comment text, not as the output
  // option.
  EXPECT_EQ(text_of(gifcom_run({"--", "-o"}).out), "-o");
}

TEST(GifcomCommand, FailuresAndUsage) {
  TempDir dir;
  const struct {
    const char* what;
    std::vector<std::string> args;
    int code;
    const char* err;
  } cases[] = {
      {"missing file", {"-f", dir / "none.txt"}, 1, "cannot read"},
      {"output in a missing folder", {"-o", dir / "no/X.EXT", "text"}, 1, "cannot write"},
      {"unknown option", {"-x"}, 2, "unknown option -x"},
      {"text and file together", {"-f", dir / "a", "text"}, 2, "not both"},
      {"option without its file", {"-o"}, 2, "needs a file name"},
  };
  for_each_row(cases, [&](const auto& c) {
    // Each failure runs with no standard input, so no row can fall back to reading text from it.
    const Result r = gifcom_run(c.args);
    EXPECT_EQ(r.exit_code, c.code) << c.what;
    // The message is matched as a substring; the codes split read and write failures (1) from
    // usage errors (2).
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.what;
  });
  const Result help = gifcom_run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  // rfind with position 0 only matches at the start, so the help text must begin with the usage
  // line.
  EXPECT_EQ(help.out.rfind("Usage: gifcom", 0), 0u) << help.out;
  const Result version = gifcom_run({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "gifcom " PINWEX_VERSION "\n");
}

// Input that cannot be read is a failure, never an empty comment.
TEST(GifcomCommand, UnreadableInputFailsAndWritesNothing) {
  TempDir dir;
  testsupport::make_dirs(dir / "folder");
  const std::string gifcom = testsupport::program("gifcom");
  const std::string out = dir / "GIFCOM.EXT";
  const struct {
    const char* what;
    std::string command;  // run by sh with gifcom as $0 and the output as $1
  } cases[] = {
      {"a folder as the file", "exec \"$0\" -o \"$1\" -f " + dir / "folder"},
      {"a folder on standard input", "exec \"$0\" -o \"$1\" < " + dir / "folder"},
      {"standard input closed", "exec \"$0\" -o \"$1\" <&-"},
      // Read even by root, it gives an I/O error at offset 0.
      {"a file whose read fails", "exec \"$0\" -o \"$1\" -f /proc/self/mem"},
  };
  for_each_row(cases, [&](const auto& c) {
    std::filesystem::remove(out);
    Process p;
    // sh gets gifcom as $0 and the output path as $1, so the redirections in each command (a
    // folder or a closed descriptor as standard input) apply to gifcom itself once exec replaces
    // the shell.
    p.argv = {"/bin/sh", "-c", c.command, gifcom, out};
    const Result r = testsupport::run(p);
    EXPECT_EQ(r.exit_code, 1) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find("cannot read"), std::string::npos) << c.what << ": " << r.err;
    // An unreadable input must not leave an output file behind, not even an empty one.
    EXPECT_FALSE(testsupport::file_exists(out)) << c.what;
  });
}

// A tool found on PATH, as the sysop runs it.
Result tool(const std::string& name, std::vector<std::string> args) {
  Process p;
  // The shell searches PATH for the name passed as $0, and exec makes the exit code the tool's
  // own.
  p.argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\"", name};
  p.argv.insert(p.argv.end(), args.begin(), args.end());
  return testsupport::run(p);
}

// The comment gifsicle reads in a picture, as it prints it.
std::vector<std::string> comments_in(const std::string& gif) {
  const Result r = tool("gifsicle", {"--info", gif});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> out;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    // Every line with "comment " adds what follows it; at + 8 skips those eight characters.
    const auto at = line.find("comment ");
    if (at != std::string::npos) out.push_back(line.substr(at + 8));
  }
  return out;
}

TEST(GifcomCommand, ItsOutputThroughPinwexIsThePicturesComment) {
  std::string long_text;
  // The text grows past 700 bytes, so its comment needs at least three sub-blocks of at most 255
  // bytes each.
  while (long_text.size() < 700)
    long_text += "Downloaded from The Pit BBS, node " + std::to_string(long_text.size()) + ". ";
  for (const std::string& text : {std::string("Downloaded from The Pit BBS"), long_text}) {
    SCOPED_TRACE(text.size());
    NodeFolder node;
    const std::string cd = node.drive('L');
    const std::string hd = node.drive('C');
    const std::string tmp = node.drive('F');
    testsupport::make_dirs(hd + "/PCB");
    testsupport::make_dirs(tmp + "/TEMP1");
    node.graphics_flag('N');
    ASSERT_EQ(tool("convert", {"-size", "40x30", "gradient:red-blue", cd + "/PIC.GIF"}).exit_code,
              0);
    // The new picture starts with no comment, so any comment found later must have come through
    // pinwex.
    ASSERT_EQ(comments_in(cd + "/PIC.GIF"), std::vector<std::string>{});

    // gifcom runs inside the PCB folder with a relative -o, so GIFCOM.EXT is made there.
    const Result made = gifcom_run({"-o", "GIFCOM.EXT", text}, "", hd + "/PCB");
    ASSERT_EQ(made.exit_code, 0) << made.err;
    auto lines = NodeFolder::default_lines();
    lines[4] = "@";
    node.config(lines);
    const Result r = node.pinwex({"PINWEX.CFG", "1", "L:\\PIC.GIF", "3"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(node.read("pinwex.lst"), "F:\\TEMP1\\PIC.GIF\r\n");
    // gifsicle must read exactly one comment from the copy in TEMP1, equal to the text given to
    // gifcom.
    EXPECT_EQ(comments_in(tmp + "/TEMP1/PIC.GIF"), std::vector<std::string>{text});
  }
}

}  // namespace
