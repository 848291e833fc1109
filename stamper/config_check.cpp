/*
 * Reads a PINWEX.CFG the way a run does and builds a line-by-line report of what each setting
 * means, with every problem found. check_config splits the text into lines only to count them,
 * then parses it, trims every value except dszi, completes a copy for the node and interprets it.
 * It then runs one check per setting in file order. Each check writes through Report, which heads
 * each line with its number and name and counts problems in the CheckReport. format_report prints
 * that report with a verdict, and logo_problems and holds_comment_extension are the shared tests
 * for the logo and the GIF comment file.
 */
#include "stamper/config_check.hpp"

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "common/config_lines.hpp"
#include "common/config_meaning.hpp"
#include "common/node_temp.hpp"
#include "common/text.hpp"
#include "platform/dos/file.hpp"
#include "platform/dos/host_path.hpp"
#include "platform/dos/path_check.hpp"

namespace stamper {

namespace {

using dos::Access;

// The settings' names in the report, by line.
constexpr std::array<const char*, config::line_count> line_names = {
    "BBS name",        "matched drives", "logo file",   "TEMP path",   "caller log",
    "several nodes",   "ARJ support",    "GIF support", "ZIP support", "AD insertion",
    "copy any format", "screen writes",  "AD file",     "GIF comment", "DSZ options",
};

// A value that looks like a DOS or host path: where a toggle or the DSZ
// line holds one, a line is missing or one too many above it.
bool looks_like_path(std::string_view v) {
  // Three signs count: a drive letter and colon at the start, a backslash anywhere, or a leading
  // slash. So "Y" or "DIRECT" never match, while a relative "a\b" does.
  return (v.size() >= 2 && std::isalpha(static_cast<unsigned char>(v[0])) && v[1] == ':') ||
         v.find('\\') != std::string_view::npos || (!v.empty() && v.front() == '/');
}

std::string quoted(std::string_view v) {
  return "\"" + std::string(v) + "\"";
}

// The host path a DOS path stands for, for the reader.
std::string where(const std::string& dos_path) {
  // Gives nothing for an empty path, for one that does not map, or for one that maps to itself, so
  // only a differing host path is shown.
  if (dos_path.empty()) return "";
  const auto host = dos::host_path(dos_path);
  return host && *host != dos_path ? " = " + *host : "";
}

// Appends to a CheckReport it does not own, which must outlive it. Only problem() sets the flag
// and raises the count, so ok() reflects problem() calls alone.
class Report {
 public:
  explicit Report(CheckReport& r) : r_(r) {}
  void line(int number, const std::string& text) {
    // The head is the number right-aligned in two places and the name left-aligned in sixteen, 20
    // characters in all. `number` must be 1 to line_count, since it indexes line_names from zero.
    char head[32];
    std::snprintf(head, sizeof head, "%2d %-16s ", number,
                  line_names[static_cast<std::size_t>(number - 1)]);
    r_.lines.push_back({head + text, false});
  }
  void note(const std::string& text) { r_.lines.push_back({"   " + text, false}); }
  void problem(const std::string& text) {
    r_.lines.push_back({"   PROBLEM: " + text, true});
    ++r_.problems;
  }

 private:
  CheckReport& r_;
};

void check_toggle(Report& out, int number, const std::string& value, const char* on_means) {
  const bool on = config::toggle_on(value);
  out.line(number, quoted(value) + ": " + (on ? "on" : "off") + (on ? on_means : ""));
  // A path is reported in preference to a non-Y/N value, because it points to a shifted line
  // rather than a typo; the reading shown is the one toggle_on gave the run.
  if (looks_like_path(value)) {
    out.problem("a path where Y or N belongs: a line above is missing or one too many");
  } else if (!config::plain_toggle(value)) {
    out.problem("neither Y nor N; read as " + std::string(on ? "Y (it holds a Y)" : "N"));
  }
}

// A file the run reads (or, for the caller log, appends to).
void check_file(Report& out, const std::string& dos_path, Access need) {
  // An empty name is a problem of its own and is never probed. Otherwise file_problem yields a
  // Failure that tests true when access `need` is impossible.
  if (dos_path.empty()) {
    out.problem("no file named");
    return;
  }
  if (const host::Failure why = dos::file_problem(dos_path, need)) {
    out.problem(std::string(need == Access::read ? "cannot be read: " : "cannot be written: ") +
                why.describe());
  }
}

void check_matched_drives(Report& out, const config::Settings& cfg) {
  out.line(2, quoted(cfg.md) + ": files on these drives are stamped or copied");
  // With no letters there is nothing to probe.
  if (cfg.md.empty()) {
    out.problem("no drive is matched: every file is sent as it lies, nothing is stamped");
    return;
  }
  // The first non-letter ends the whole check before any drive is probed. "C:\FILES" therefore
  // reports its colon once, with the shifted-line hint, rather than probing C.
  for (char c : cfg.md) {
    if (!std::isalpha(static_cast<unsigned char>(c))) {
      out.problem(std::string("\"") + c + "\" is no drive letter" +
                  (looks_like_path(cfg.md) ? ": a line above is missing or one too many" : ""));
      return;
    }
  }
  // Each letter is uppercased and its root (d becomes D:\) is probed for reading. The drive's
  // folder is only read when the probe found no problem.
  for (char c : cfg.md) {
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string root = std::string(1, letter) + ":\\";
    if (const host::Failure why = dos::folder_access_problem(root, Access::read)) {
      out.problem(std::string("drive ") + letter + ": " + why.describe());
    } else {
      out.note(std::string(1, letter) + ": = " + *dos::drive_folder(letter));
    }
  }
}

void check_logo(Report& out, const config::Settings& cfg, const config::Meaning& m) {
  out.line(3, cfg.lg + where(cfg.lg));
  // The logo matters only to ZIP or ARJ stamping.
  if (!m.zip && !m.arj) {
    out.note("not used: ZIP and ARJ support are off");
    return;
  }
  host::Failure why;
  const auto logo = dos::read_bytes(cfg.lg, why);
  // When the name is empty or the read failed, check_file reports why (no file named, or the
  // access failure) instead of the logo being examined.
  if (cfg.lg.empty() || !logo) {
    check_file(out, cfg.lg, Access::read);
    return;
  }
  if (logo->empty()) out.problem("the logo is empty: archives get no comment");
  // An empty logo is reported and still passed to logo_problems, which finds nothing in it.
  for (const std::string& p : logo_problems(*logo, m.zip, m.arj)) out.problem(p);
}

void check_temp(Report& out, const config::Settings& cfg, const config::Meaning& m,
                const std::string& node) {
  // The folder is derived from the TEMP value and the node even when it is unused, so the line
  // always shows where this node would copy.
  const std::string dir = node_temp::directory(cfg.td, node);
  out.line(4, quoted(cfg.td) + ", node " + node + " copies into " + dir + where(dir));
  // TEMP is needed by any format support, or by copying of any format.
  if (!m.zip && !m.arj && !m.gif && !m.copy_all) {
    out.note("not used: no format support and no copy of any format");
    return;
  }
  if (cfg.td.empty()) {
    out.problem("no TEMP path");
    return;
  }
  if (const host::Failure why = dos::folder_access_problem(dir, Access::read_write)) {
    out.problem("the TEMP folder cannot be used: " + why.describe());
  }
}

void check_caller_log(Report& out, const config::Settings& raw, const config::Settings& cfg,
                      const config::Meaning& m, const std::string& node) {
  // m.log_on comes from the completed settings, but the value shown is the raw line, without the
  // node number completion may add.
  if (!m.log_on) {
    out.line(5, quoted(raw.cl) + ": holds @, the caller log is off");
    return;
  }
  out.line(5, quoted(raw.cl) + ", node " + node + " appends to " + cfg.cl + where(cfg.cl));
  // An empty line with logging on is a problem; @ turns logging off instead.
  if (raw.cl.empty()) {
    out.problem("no caller log named (put @ in the line to turn it off)");
    return;
  }
  // Read and write access are checked because the run appends to the file.
  check_file(out, cfg.cl, Access::read_write);
}

void check_several_nodes(Report& out, const config::Settings& cfg) {
  // Here only exactly Y, y, N or n after trimming count as plain, whereas config::plain_toggle
  // decides that for the toggles.
  const bool per_node = config::caller_log_per_node(cfg.mnq);
  out.line(6, quoted(cfg.mnq) + (per_node ? ": each node adds its number to the caller log"
                                          : ": one node, the caller log as it is"));
  const std::string u = text::trimmed(cfg.mnq);
  if (u != "Y" && u != "y" && u != "N" && u != "n") {
    out.problem("neither Y nor N; read as " + std::string(per_node ? "Y" : "N") +
                (looks_like_path(cfg.mnq) ? ": a line above is missing or one too many" : ""));
  }
}

void check_screen_mode(Report& out, const config::Settings& cfg) {
  const bool direct = config::direct_video(cfg.vm);
  out.line(12, quoted(cfg.vm) + ": " + (direct ? "DIRECT" : "BIOS"));
  if (!config::plain_screen_mode(cfg.vm)) {
    out.problem(std::string("neither DIRECT nor BIOS; read as ") + (direct ? "DIRECT" : "BIOS") +
                (looks_like_path(cfg.vm) ? ": a line above is missing or one too many" : ""));
  }
}

void check_ad(Report& out, const config::Settings& cfg, const config::Meaning& m) {
  out.line(13, cfg.ap + where(cfg.ap));
  // The AD file is checked only when AD insertion is on and at least one archive format is
  // stamped.
  if (!m.ad || (!m.zip && !m.arj)) {
    out.note("not used: AD insertion is off, or ZIP and ARJ support are");
    return;
  }
  check_file(out, cfg.ap, Access::read);
}

void check_gif_comment(Report& out, const config::Settings& cfg, const config::Meaning& m) {
  out.line(14, cfg.gc + where(cfg.gc));
  if (!m.gif) {
    out.note("not used: GIF support is off");
    return;
  }
  host::Failure why;
  // An empty name skips the read, so check_file reports it as unnamed.
  const auto bytes = cfg.gc.empty() ? std::nullopt : dos::read_bytes(cfg.gc, why);
  if (!bytes) {
    check_file(out, cfg.gc, Access::read);
    return;
  }
  // The whole file must be well-formed extension blocks, so a text file fails here even if it
  // holds the right words.
  if (!holds_comment_extension(*bytes)) {
    out.problem(
        "not a GIF comment extension (plain text?): every GIF is sent unstamped; "
        "make one with gifcom");
  }
}

void check_dsz_line(Report& out, const config::Settings& raw,
                    const std::vector<std::string>& rest) {
  // The DSZ line is the one value left untrimmed in raw; it is trimmed only for display and the
  // path test.
  const std::string v = text::trimmed(raw.dszi);
  out.line(15, quoted(v) + ": DSZ's options in XModem mode");
  if (looks_like_path(v))
    out.problem("a path where DSZ's options belong: a line above is missing or one too many");
  if (rest.empty()) return;
  // The sample file explains itself below line 15; a DSZ line there means
  // one line too many above.
  const std::string next = text::trimmed(rest.front());
  if (v.find("SPEED") == std::string::npos && next.find("SPEED") != std::string::npos) {
    out.problem("line 16 " + quoted(next) + " looks like the DSZ line: one line too many above");
  }
  out.note(std::to_string(rest.size()) + " line(s) after the fifteenth, ignored");
}

}  // namespace

std::vector<std::string> logo_problems(const std::string& logo, bool zip, bool arj) {
  std::vector<std::string> problems;
  if (zip) {
    // pkzip's comment ends at the first ^Z, so only the text before it is measured and searched.
    // With no ^Z, find gives npos and substr takes all of it.
    const std::string text = logo.substr(0, logo.find('\x1a'));
    // An oversize logo is not also searched for the signature: for instance, 70000 bytes before
    // the ^Z gives only the size problem.
    if (text.size() > pkzip_logo_limit) {
      problems.push_back("the logo has " + std::to_string(text.size()) +
                         " bytes: pkzip refuses a comment over " +
                         std::to_string(pkzip_logo_limit));
    } else if (text.find("PK\x05\x06") != std::string::npos) {
      problems.push_back("the logo holds a ZIP end-record signature: pkzip refuses it");
    }
  }
  // arj takes the whole file, ^Z included, so the full length counts: a 3000-byte logo exceeds
  // 2043 even when a ^Z comes at byte 100.
  if (arj && logo.size() > arj_logo_limit) {
    problems.push_back("the logo has " + std::to_string(logo.size()) + " bytes: arj keeps only " +
                       "the whole lines within " + std::to_string(arj_logo_limit) +
                       " bytes (none when the first is longer)");
  }
  return problems;
}

// Each block must be 0x21 and a label, then sub-blocks each led by its length, ending with a zero
// length. Any other byte, or an end inside a block, rejects everything, and empty input is false.
// Example: 21 FE 03 a b c 00 moves at from 2 to 6, then to 7, which equals the size, so the result
// is true.
bool holds_comment_extension(const std::string& bytes) {
  bool comment = false;
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (at + 2 > bytes.size() || bytes[at] != '\x21') return false;
    comment = comment || bytes[at + 1] == '\xFE';
    at += 2;
    for (;;) {
      if (at >= bytes.size()) return false;
      const auto n = static_cast<unsigned char>(bytes[at]);
      at += 1 + n;
      if (n == 0) break;
    }
  }
  return comment;
}

CheckReport check_config(const std::string& cfg_path, const std::string& node) {
  CheckReport report;
  report.lines.push_back(
      {cfg_path + " as pinwex reads it on node " + node + where(cfg_path), false});
  Report out(report);
  host::Failure why;
  // A failed read is the only early return; the report then holds its heading and that one
  // problem.
  const auto text = dos::read_text(cfg_path, why);
  if (!text) {
    out.problem("cannot read " + cfg_path + ": " + why.describe());
    return report;
  }
  std::vector<std::string> file_lines;
  // Lines keep their line feed, and a last line without one still counts: "a\nb" is two lines,
  // "a\n" is one.
  for (std::size_t pos = 0; pos < text->size();) {
    std::size_t end = text->find('\n', pos);
    end = end == std::string::npos ? text->size() : end + 1;
    file_lines.push_back(text->substr(pos, end - pos));
    pos = end;
  }
  if (file_lines.size() < config::line_count) {
    out.problem("the file has " + std::to_string(file_lines.size()) + " line(s), pinwex reads " +
                std::to_string(config::line_count) + ": every setting after a missing line " +
                "moves up one, and lines " + std::to_string(file_lines.size() + 1) + " to " +
                std::to_string(config::line_count) + " are read empty");
  }
  config::Settings raw = config::parse(*text);
  for (const config::LineSpec& l : config::lines) {
    // Trimming goes through each LineSpec's member pointer and skips only dszi. raw keeps these
    // trimmed values from before completion, for the caller-log and DSZ checks.
    if (l.field != &config::Settings::dszi) text::strtrim(raw.*l.field);
  }
  // cfg is a copy completed for the node; the checks read it, while raw stays as the file gave it.
  config::Settings cfg = raw;
  config::complete_settings(cfg, node);
  const config::Meaning m = config::interpret(cfg);

  out.line(1, quoted(cfg.bbs));
  if (looks_like_path(cfg.bbs)) out.problem("a path where the BBS name belongs");
  check_matched_drives(out, cfg);
  check_logo(out, cfg, m);
  check_temp(out, cfg, m, node);
  check_caller_log(out, raw, cfg, m, node);
  check_several_nodes(out, cfg);
  check_toggle(out, 7, cfg.as, ": .ARJ archives are stamped");
  check_toggle(out, 8, cfg.gs, ": .GIF pictures get the GIF comment");
  check_toggle(out, 9, cfg.zs, ": .ZIP archives are stamped");
  check_toggle(out, 10, cfg.ad, ": the AD file goes into archives");
  check_toggle(out, 11, cfg.cc, ": every file on a matched drive is copied to TEMP");
  check_screen_mode(out, cfg);
  check_ad(out, cfg, m);
  check_gif_comment(out, cfg, m);
  // rest holds every line past the fifteenth; min keeps the start in range for a short file, where
  // rest is empty.
  const std::vector<std::string> rest(
      file_lines.begin() + static_cast<long>(std::min(file_lines.size(), config::line_count)),
      file_lines.end());
  check_dsz_line(out, raw, rest);
  return report;
}

std::string format_report(const std::string& cfg_path, const CheckReport& report) {
  std::string s;
  // Problem lines already carry their PROBLEM: text. The closing line gives either the verdict or
  // the problem count.
  for (const CheckLine& l : report.lines) s += l.text + "\n";
  s += cfg_path + ": ";
  s += report.ok() ? std::string("pinwex will run as intended")
                   : std::to_string(report.problems) + " problem(s)";
  s += "\n";
  return s;
}

}  // namespace stamper
