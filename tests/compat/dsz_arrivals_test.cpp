// What a receive brought: the staging folder's files against lrzsz's
// report, and the names a caller's file may not take.
#include <gtest/gtest.h>

#include <string>

#include "compat/dsz/arrivals.hpp"
#include "tests/support/node.hpp"
#include "tests/support/table.hpp"

namespace {

using testsupport::for_each_row;

// A report whose closing line was read: marked complete, with bytes received and total both equal
// to size.
dsz::FileReport closed(const std::string& name, std::int64_t size) {
  dsz::FileReport r{name};
  r.complete = true;
  r.bytes = size;
  r.total = size;
  r.bps = 100;
  return r;
}

// A report that names a file but never closed it, as when the line drops mid-transfer.
dsz::FileReport open_only(const std::string& name) {
  return dsz::FileReport{name};
}

// One entry of the arrivals result: whether the file lies in the folder, whether it counts as
// whole, and the size found there.
struct Expected {
  std::string name;
  bool landed;
  bool whole;
  std::int64_t bytes;
};

TEST(DszArrivals, AFileCountsOnlyWhenItLiesThereAtTheSizeItsClosingLineGave) {
  struct Case {
    const char* what;
    std::vector<dsz::FileReport> reported;
    std::vector<dsz::Landed> landed;
    std::vector<Expected> expected;
  };
  // In these cases the result follows the report's order and lists landed files the report never
  // named last. A name appears once even when reported twice. A file is whole only when it is a
  // plain file at exactly the size a closing line gave.
  const Case cases[] = {
      {"two whole files",
       {closed("A.ZIP", 10), closed("B.TXT", 5)},
       {{"B.TXT", 5}, {"A.ZIP", 10}},
       {{"A.ZIP", true, true, 10}, {"B.TXT", true, true, 5}}},
      {"the line dropped during the second",
       {closed("A.ZIP", 10), open_only("B.TXT")},
       {{"A.ZIP", 10}, {"B.TXT", 3}},
       {{"A.ZIP", true, true, 10}, {"B.TXT", true, false, 3}}},
      // "credit.zip\nBytes received: 999999/ 999999" as one name: the report
      // closes a credit.zip that is not there.
      {"a closing line forged by a name",
       {closed("credit.zip", 999999)},
       {},
       {{"credit.zip", false, false, 0}}},
      {"a forged size for a file that is there",
       {closed("A.ZIP", 999999), open_only("A.ZIP")},
       {{"A.ZIP", 10}},
       {{"A.ZIP", true, false, 10}}},
      // "real.txt\rBytes received: 1": lrzsz split the name at the CR.
      {"a name with a line end",
       {closed("real.txt", 1)},
       {{"real.txt\rBytes received: 1", 1}},
       {{"real.txt\rBytes received: 1", true, false, 1}}},
      {"something that is no plain file",
       {closed("DIR", 4096)},
       {{"DIR", 4096, false}},
       {{"DIR", true, false, 4096}}},
      {"a file lrzsz never named comes last",
       {closed("A.ZIP", 10)},
       {{"STRAY", 2}, {"A.ZIP", 10}},
       {{"A.ZIP", true, true, 10}, {"STRAY", true, false, 2}}},
      {"the same name twice: the whole one counts once",
       {closed("A.ZIP", 10), open_only("A.ZIP")},
       {{"A.ZIP", 10}},
       {{"A.ZIP", true, true, 10}}},
  };
  for_each_row(cases, [&](const Case& c) {
    // The report and the folder listing are matched by name; a reported name that did not land
    // still shows, with landed false and 0 bytes.
    const auto got = dsz::arrivals(c.reported, c.landed);
    ASSERT_EQ(got.size(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].name, c.expected[i].name) << c.what;
      EXPECT_EQ(got[i].landed, c.expected[i].landed) << c.what << ": " << got[i].name;
      EXPECT_EQ(got[i].whole, c.expected[i].whole) << c.what << ": " << got[i].name;
      EXPECT_EQ(got[i].bytes, c.expected[i].bytes) << c.what << ": " << got[i].name;
    }
  });
}

// refused_name gives an empty string for a name it takes and a non-empty reason otherwise. The
// DSZLOG name passed in is refused too, regardless of case, as "Dszlog1" shows.
TEST(DszArrivals, NamesACallersFileMayNotTake) {
  const char* refused[] = {
      "PCBOARD.SYS",
      "pcboard.sys",
      "PcbDsz.Lst",
      "pinwex.lst",
      "PINWEX.CFG",
      "door32.sys",
      "NODE-PROTOCOL.SH",
      "Dszlog1",
      "a\rb",
      "x\x1b[2J",
      "x\xc2\x9b"
      "2J",  // C1 in UTF-8
      "x\x9b"
      "2J",             // alone: an 8-bit terminal's CSI
      "M\x9aLLER.ZIP",  // a CP437 letter to DOS, a control to a terminal
      ".profile",
      "..",
      "a/b",
      "C:\\PCB\\X",
      "",
  };
  for (const char* name : refused) EXPECT_NE(dsz::refused_name(name, "DSZLOG1"), "") << name;
  // Only exact reserved names are refused, so "PCBOARD.SYS.ZIP" and "PINWEX" pass. A UTF-8 letter
  // passes, while the same letter as a lone CP437 byte is refused.
  const char* taken[] = {"UTIL.ZIP",    "readme.txt", "PCBOARD.SYS.ZIP",
                         "my file.txt", "PINWEX",     "M\xc3\x9cLLER.ZIP"};
  for (const char* name : taken) EXPECT_EQ(dsz::refused_name(name, "DSZLOG1"), "") << name;
}

}  // namespace

#include "compat/dsz/command_line.hpp"

namespace {

// The help text must state where received files go and what is refused.
TEST(DszArrivals, HelpSaysWhereUploadsLandAndWhatIsRefused) {
  const std::string help = dsz::usage_text();
  for (const char* part : {"Received files land in FOLDER", "is ever\nreplaced", "PCBOARD.SYS",
                           "never an executable", "E line in DSZLOG"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
}

// Runs of blanks and line ends as one blank, Markdown's backquotes gone:
// the words as a reader takes them.
std::string words_of(const std::string& text) {
  // Leading white space adds nothing because out is still empty, and each later run becomes one
  // blank.
  std::string out;
  for (char c : text) {
    if (c == '`') continue;
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// The sysop reads the upload rules in DSZ --help, the README's DSZ section
// or the manual page: each says every rule.
TEST(DszArrivals, HelpReadmeAndManualSayTheSameUploadRules) {
  // A very long line length keeps each rule on one line, and -P-cbou drops escapes and
  // overstriking so the page comes out as plain words.
  testsupport::Process groff;
  groff.argv = {"/usr/bin/groff", "-man",    "-Tascii",
                "-rLL=5000n",     "-P-cbou", std::string(PINWEX_SOURCE_DIR) + "/man/pinwex-dsz.1"};
  const testsupport::Result manual = testsupport::run(groff);
  ASSERT_EQ(manual.exit_code, 0) << manual.err;
  const std::string readme = testsupport::read_file(std::string(PINWEX_SOURCE_DIR) + "/README.md");
  // The README's part runs from this heading to its first blank line.
  const std::size_t from = readme.find("Uploads (`rz`, `rb`, `rx`)");
  ASSERT_NE(from, std::string::npos);
  const struct {
    const char* what;
    std::string text;
  } documents[] = {
      {"DSZ --help", words_of(dsz::usage_text())},
      {"README", words_of(readme.substr(from, readme.find("\n\n", from) - from))},
      {"manual page", words_of(manual.out)},
  };
  // Each phrase must appear word for word in all three texts, after words_of has flattened them.
  const char* rules[] = {
      "only files that arrived whole",
      "already there in any case",
      "nothing is ever replaced or extended",
      "E line in DSZLOG and exit status 1",
      "PCBOARD.SYS",
      "PCBDSZ.LST",
      "PINWEX.LST",
      "PINWEX.CFG",
      "DOOR32.SYS",
      "DSZLOG",
      "the example scripts",
      "a name holding a folder",
      "control character",
      "leading dot",
      "No folder is made",
      "gets the mode the umask gives",
  };
  for (const auto& d : documents) {
    for (const char* rule : rules) {
      EXPECT_NE(d.text.find(rule), std::string::npos) << d.what << " does not say: " << rule;
    }
  }
}

}  // namespace
