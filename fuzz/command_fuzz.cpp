// Command values built as the stamper builds them (COPY into TEMP, the two
// pkzip and two arj stampings, the XModem DSZ line) from hostile names and
// settings. Input: the values separated by NUL bytes, in the order of
// `Values` below; missing ones are empty.
// Properties: the argument vector has exactly one entry per word added,
// whatever the values hold (no value splits, joins or adds a word); fixed
// and value words arrive verbatim, path words behind their prefix;
// redirections come only from input_from/output_to; text() holds every
// word verbatim, in order; the DSZ options split into blank-free words
// that rejoin to the options with their blanks collapsed.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "common/node_temp.hpp"
#include "common/text.hpp"
#include "fuzz/fuzz_support.hpp"
#include "platform/dos/command.hpp"
#include "platform/dos/command_runner.hpp"
#include "platform/dos/host_path.hpp"

namespace {

// The ten fields are filled by split in declaration order, each from the next NUL-separated
// segment of the input.
struct Values {
  std::string sig, td, mn, lg, ap, com, speed, prt, dszi, pth;
};

Values split(std::string_view in) {
  Values v;
  std::string* fields[] = {&v.sig, &v.td,    &v.mn,  &v.lg,   &v.ap,
                           &v.com, &v.speed, &v.prt, &v.dszi, &v.pth};
  for (std::string* f : fields) {
    // With no NUL left, substr(0, npos) takes the whole rest and the loop stops, so later fields
    // stay empty; "a\0b" gives sig "a", td "b". Text after a tenth NUL is dropped.
    const std::size_t nul = in.find('\0');
    *f = std::string(in.substr(0, nul));
    if (nul == std::string_view::npos) break;
    in.remove_prefix(nul + 1);
  }
  return v;
}

// substr clamps to s, so a string shorter than p is never a match, and an empty p always matches.
bool starts_with(std::string_view s, std::string_view p) {
  return s.substr(0, p.size()) == p;
}

// Checks a built command against the words, in order, that were added.
void check(const dos::Command& c, const std::vector<dos::Command::Word>& added,
           const std::optional<std::string>& in, const std::optional<std::string>& out) {
  FUZZ_CHECK(c.words().size() == added.size());
  FUZZ_CHECK(c.input() == in);
  FUZZ_CHECK(c.output() == out);

  // The vector passed to the program holds the name first, then one argument per added word, so
  // any word that split or merged changes the count.
  const std::vector<std::string> argv = dos::argument_words(c, c.name());
  FUZZ_CHECK(argv.size() == added.size() + 1);
  FUZZ_CHECK(argv[0] == c.name());
  for (std::size_t i = 0; i < added.size(); ++i) {
    const dos::Command::Word& w = added[i];
    const std::string& arg = argv[i + 1];
    FUZZ_CHECK(c.words()[i].type == w.type);
    // A path argument is its prefix plus what host_path makes of the text, or the text unchanged
    // when host_path gives nothing.
    if (w.type == dos::Command::Word::Type::path) {
      FUZZ_CHECK(starts_with(arg, w.prefix));
      const auto host = dos::host_path(w.text);
      FUZZ_CHECK(arg == w.prefix + (host ? *host : w.text));
    } else {
      FUZZ_CHECK(arg == w.prefix + w.text);
    }
  }

  // The text line, unlike the argument vector, keeps each path word as written. It is the name,
  // then " " + prefix + text for each word, then " <in" and " >out", with nothing after.
  const std::string line = c.text();
  FUZZ_CHECK(starts_with(line, c.name()));
  std::size_t pos = c.name().size();
  for (const dos::Command::Word& w : added) {
    const std::string word = " " + w.prefix + w.text;
    FUZZ_CHECK(line.compare(pos, word.size(), word) == 0);
    pos += word.size();
  }
  std::string tail;
  if (in) tail += " <" + *in;
  if (out) tail += " >" + *out;
  FUZZ_CHECK(line.compare(pos, std::string::npos, tail) == 0);
}

using Type = dos::Command::Word::Type;
// Braced fields follow Word's order: type, prefix, text.
dos::Command::Word fixed(std::string t) {
  return {Type::fixed, {}, std::move(t)};
}
dos::Command::Word value(std::string t) {
  return {Type::value, {}, std::move(t)};
}
dos::Command::Word path(std::string t, std::string prefix = {}) {
  return {Type::path, std::move(prefix), std::move(t)};
}

// Blanks before the first character and after the last are dropped, and inner runs become one
// space: " a\t\tb " gives "a b", since gap turns true only once out holds "a" and is used only
// when "b" follows.
std::string collapsed_blanks(std::string_view s) {
  std::string out;
  bool gap = false;
  for (char c : s) {
    if (c == ' ' || c == '\t') {
      gap = !out.empty();
      continue;
    }
    if (gap) out += ' ';
    gap = false;
    out += c;
  }
  return out;
}

void check_dsz(const Values& v) {
  std::string options = v.dszi;
  // The check rebuilds the result from the first "SPEED" only, so "x SPEED SPEED" with speed 9600
  // must give "x 9600 SPEED"; 5 is the length of "SPEED".
  const std::size_t at = options.find("SPEED");
  const bool replaced = text::strsrep(options, "SPEED", v.speed);
  FUZZ_CHECK(replaced == (at != std::string::npos));
  if (replaced) FUZZ_CHECK(options == v.dszi.substr(0, at) + v.speed + v.dszi.substr(at + 5));
  text::strtrim(options);
  // Options are split after trimming, so leading or trailing blanks never yield empty words.
  const std::vector<std::string> option_words = dos::split_words(options);
  std::string rejoined;
  for (const std::string& w : option_words) {
    FUZZ_CHECK(!w.empty());
    FUZZ_CHECK(w.find_first_of(" \t") == std::string::npos);
    if (!rejoined.empty()) rejoined += ' ';
    rejoined += w;
  }
  FUZZ_CHECK(rejoined == collapsed_blanks(options));

  const std::string prt = text::trimmed(v.prt);
  const std::string file = text::trimmed(v.pth);
  dos::Command dsz = dos::Command::program("DSZ");
  std::vector<dos::Command::Word> added;
  dsz.fixed("port").value(v.com);
  added = {fixed("port"), value(v.com)};
  for (const std::string& w : option_words) {
    dsz.value(w);
    added.push_back(value(w));
  }
  dsz.fixed("sx");
  added.push_back(fixed("sx"));
  // An 'O' in prt adds one -k and an 'F' adds -k -g, so a prt holding both adds -k twice, and the
  // expected list records both.
  if (text::strocc(prt, 'O') > 0) {
    dsz.fixed("-k");
    added.push_back(fixed("-k"));
  }
  if (text::strocc(prt, 'F') > 0) {
    dsz.fixed("-k").fixed("-g");
    added.push_back(fixed("-k"));
    added.push_back(fixed("-g"));
  }
  dsz.path(file);
  added.push_back(path(file));
  // The DSZ line takes no redirection, so neither side may gain one.
  check(dsz, added, std::nullopt, std::nullopt);
}

}  // namespace

// Every DOSDRIVE_ letter is cleared, then only C, F and L are set to folders under the temporary
// root, so inherited settings cannot map other drives.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string& root = fuzz::temp_dir();
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    ::unsetenv((std::string("DOSDRIVE_") + letter).c_str());
  }
  for (const char* drive : {"C", "F", "L"}) {
    const std::string dir = root + "/" + drive;
    ::mkdir(dir.c_str(), 0755);
    ::setenv((std::string("DOSDRIVE_") + drive).c_str(), dir.c_str(), 1);
  }
  ::mkdir((root + "/F/TEMP1").c_str(), 0755);
  fuzz::write_file(root + "/C/LOGO.TXT", "logo");
  fuzz::write_file(root + "/L/UTIL.ZIP", "PK");
  // Changing to the root makes relative paths resolve inside the temporary folder.
  if (::chdir(root.c_str()) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Values v = split(fuzz::as_text(data, size));
  text::strtrim(v.sig);
  // The copy's file name is what follows the last slash or backslash of the trimmed value:
  // "C:\DL\UTIL.ZIP" gives "UTIL.ZIP".
  const std::size_t slash = v.sig.find_last_of("\\/");
  const std::string fname = slash == std::string::npos ? v.sig : v.sig.substr(slash + 1);
  const std::string temp_dir = node_temp::directory(v.td, v.mn);
  const std::string copy_path = node_temp::file_path(v.td, v.mn, fname);
  FUZZ_CHECK(starts_with(copy_path, temp_dir));
  // The copy path is the TEMP folder, one separator and the name, so with "UTIL.ZIP" it is exactly
  // 9 characters longer than temp_dir.
  FUZZ_CHECK(copy_path.size() == temp_dir.size() + 1 + fname.size());

  const std::optional<std::string> nul = std::string("nul");
  check(dos::Command::builtin("Copy").path(v.sig).path(temp_dir).output_to("nul"),
        {path(v.sig), path(temp_dir)}, std::nullopt, nul);
  // Only here may an input redirection appear, from v.lg; the other archive commands expect none.
  check(
      dos::Command::program("pkzip").fixed("-z").path(copy_path).input_from(v.lg).output_to("nul"),
      {fixed("-z"), path(copy_path)}, v.lg, nul);
  check(dos::Command::program("pkzip").fixed("-a").path(copy_path).path(v.ap).output_to("nul"),
        {fixed("-a"), path(copy_path), path(v.ap)}, std::nullopt, nul);
  // v.lg goes in as a path word behind the "-z" prefix, so the prefix must stay attached to the
  // translated path.
  check(dos::Command::program("arj").fixed("c").path(copy_path).path(v.lg, "-z").output_to("nul"),
        {fixed("c"), path(copy_path), path(v.lg, "-z")}, std::nullopt, nul);
  check(dos::Command::program("arj").fixed("a").path(copy_path).path(v.ap).output_to("nul"),
        {fixed("a"), path(copy_path), path(v.ap)}, std::nullopt, nul);
  check_dsz(v);
  return 0;
}
