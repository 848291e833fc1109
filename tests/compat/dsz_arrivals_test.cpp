// What a receive brought: the staging folder's files against lrzsz's
// report, and the names a caller's file may not take.
#include <gtest/gtest.h>

#include "compat/dsz/arrivals.hpp"

namespace {

dsz::FileReport closed(const std::string& name, std::int64_t size) {
  dsz::FileReport r{name};
  r.complete = true;
  r.bytes = size;
  r.total = size;
  r.bps = 100;
  return r;
}

dsz::FileReport open_only(const std::string& name) {
  return dsz::FileReport{name};
}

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
  for (const Case& c : cases) {
    const auto got = dsz::arrivals(c.reported, c.landed);
    ASSERT_EQ(got.size(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].name, c.expected[i].name) << c.what;
      EXPECT_EQ(got[i].landed, c.expected[i].landed) << c.what << ": " << got[i].name;
      EXPECT_EQ(got[i].whole, c.expected[i].whole) << c.what << ": " << got[i].name;
      EXPECT_EQ(got[i].bytes, c.expected[i].bytes) << c.what << ": " << got[i].name;
    }
  }
}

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
      ".profile",
      "..",
      "a/b",
      "C:\\PCB\\X",
      "",
  };
  for (const char* name : refused) EXPECT_NE(dsz::refused_name(name, "DSZLOG1"), "") << name;
  const char* taken[] = {"UTIL.ZIP", "readme.txt", "PCBOARD.SYS.ZIP", "my file.txt", "PINWEX"};
  for (const char* name : taken) EXPECT_EQ(dsz::refused_name(name, "DSZLOG1"), "") << name;
}

}  // namespace

#include "compat/dsz/command_line.hpp"

namespace {

TEST(DszArrivals, HelpSaysWhereUploadsLandAndWhatIsRefused) {
  const std::string help = dsz::usage_text();
  for (const char* part : {"Received files land in FOLDER", "is ever\nreplaced", "PCBOARD.SYS",
                           "never an\nexecutable", "E line in DSZLOG"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
}

}  // namespace
