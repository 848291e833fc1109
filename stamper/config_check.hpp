#pragma once
// `pinwex --check PINWEX.CFG [NODE]`: the file read as a run reads it,
// told line by line (what pinwex takes from each line, for which node)
// with every problem that would make a run act otherwise than intended:
// a line missing or one too many (every later setting shifts), answers
// read otherwise than they look, unmapped drives, folders and files the
// running user cannot use, a GIF comment file that holds no comment
// extension, a logo arj or pkzip would cut or refuse. pwxsetup shows the
// same report when it has written the file.
#include <string>
#include <vector>

namespace stamper {

struct CheckLine {
  std::string text;
  bool problem = false;  // text names something that keeps the run from its intent
};

struct CheckReport {
  std::vector<CheckLine> lines;
  int problems = 0;
  bool ok() const { return problems == 0; }
};

// The node whose TEMP folder and caller log are checked when none is named.
inline constexpr const char* check_default_node = "1";

// Reads `cfg_path` (a DOS or host path) as pinwex reads it and checks it
// for `node`.
CheckReport check_config(const std::string& cfg_path, const std::string& node);

// The report as printed: one line each, problems marked "PROBLEM:", then
// a closing line with the verdict.
std::string format_report(const std::string& cfg_path, const CheckReport& report);

// Longest logo the archivers take whole: pkzip's comment field (after a
// ^Z, which ends the text) and arj, which keeps the lines that fit in its
// comment buffer and drops a longer first line with no word.
inline constexpr std::size_t pkzip_logo_limit = 0xFFFF;
inline constexpr std::size_t arj_logo_limit = 2043;

// Why pkzip or arj would not take `logo` as it is; empty when both take it.
std::vector<std::string> logo_problems(const std::string& logo, bool zip, bool arj);

// Whether `bytes` are complete GIF extension blocks holding at least one
// comment extension (21 FE), as gifcom writes.
bool holds_comment_extension(const std::string& bytes);

}  // namespace stamper
