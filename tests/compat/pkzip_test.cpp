// Our pkzip alone, on archives made by Info-ZIP zip and checked by unzip.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/node.hpp"
#include "tests/support/table.hpp"

namespace {

using testsupport::for_each_row;
using testsupport::Process;
using testsupport::read_file;
using testsupport::Result;
using testsupport::TempDir;
using testsupport::tool;
using testsupport::write_file;

Result pkzip(const std::vector<std::string>& args, const std::string& input = {}) {
  std::vector<std::string> argv{testsupport::adapter("pkzip")};
  argv.insert(argv.end(), args.begin(), args.end());
  return tool(argv, {}, input);
}

int count(const std::string& text, const std::string& word) {
  int n = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// The comment as unzip shows it (after its "Archive:" line).
std::string comment_of(const std::string& zip) {
  const std::string out = tool({"unzip", "-z", zip}).out;
  const std::size_t nl = out.find('\n');
  return nl == std::string::npos ? std::string() : out.substr(nl + 1);
}

bool tests_clean(const std::string& zip) {
  return tool({"unzip", "-tq", zip}).exit_code == 0;
}

struct Kind {
  const char* what;
  std::vector<std::string> zip_args;  // after "zip -q"; ARCHIVE and files follow
  bool to_stdout;                     // zip writes to its standard output
};

class Pkzip : public ::testing::Test {
 protected:
  void SetUp() override {
    // Something that deflates, something that does not, a member with a path.
    std::string numbers;
    for (int i = 0; i < 20000; ++i) numbers += std::to_string(i) + "\n";
    write_file(dir_ / "NUMBERS.TXT", numbers);
    write_file(dir_ / "README", "read me\n");
    testsupport::make_dirs(dir_ / "docs");
    write_file(dir_ / "docs/AD.TXT", "an AD.TXT in a folder, not ours\n");
    write_file(dir_ / "AD.TXT", "THE DEMO BBS\r\nCall us: 555-0100\r\n");
    write_file(dir_ / "LOGO.TXT", "Downloaded from THE DEMO BBS\r\n555-0100\r\n");
  }

  // An archive of the kind, made by Info-ZIP zip.
  std::string make(const Kind& kind, const std::string& name) {
    const std::string path = dir_ / name;
    std::vector<std::string> argv{"zip", "-q"};
    argv.insert(argv.end(), kind.zip_args.begin(), kind.zip_args.end());
    if (kind.to_stdout) {
      argv.insert(argv.end(), {"-", "NUMBERS.TXT", "README", "docs/AD.TXT"});
      const Result r = tool(argv, dir_.path());
      EXPECT_EQ(r.exit_code, 0) << r.err;
      write_file(path, r.out);
    } else {
      argv.insert(argv.end(), {path, "NUMBERS.TXT", "README", "docs/AD.TXT"});
      const Result r = tool(argv, dir_.path());
      EXPECT_EQ(r.exit_code, 0) << r.err;
    }
    return path;
  }

  TempDir dir_;
};

const Kind kinds[] = {
    {"plain", {}, false},
    {"zip64 end records", {"-fz"}, false},
    {"data descriptors", {"-fd"}, true},
};

TEST_F(Pkzip, CommentSetReplacedAndEmptied) {
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    const std::string zip = make(kind, std::string(kind.what).substr(0, 4) + ".zip");
    const std::string logo = read_file(dir_ / "LOGO.TXT");

    ASSERT_EQ(pkzip({"-z", zip}, logo).exit_code, 0);
    EXPECT_EQ(comment_of(zip), "Downloaded from THE DEMO BBS\n555-0100\n");
    EXPECT_TRUE(tests_clean(zip));

    // The same comment again changes no byte; a DOS ^Z ends the text.
    const std::string once = read_file(zip);
    ASSERT_EQ(pkzip({"-z", zip}, logo + "\x1a" + "after the end").exit_code, 0);
    EXPECT_EQ(read_file(zip), once);

    ASSERT_EQ(pkzip({"-z", zip}, "short").exit_code, 0);
    EXPECT_EQ(comment_of(zip), "short\n");
    EXPECT_LT(read_file(zip).size(), once.size());
    EXPECT_TRUE(tests_clean(zip));

    // Standard input nul: the comment is emptied.
    ASSERT_EQ(pkzip({"-z", zip}).exit_code, 0);
    EXPECT_EQ(comment_of(zip), "");
    EXPECT_TRUE(tests_clean(zip));
    if (std::string(kind.what) == "zip64 end records") {
      EXPECT_NE(read_file(zip).find(std::string("PK\x06\x06", 4)), std::string::npos);
    }
  }
}

TEST_F(Pkzip, MemberAddedUnderItsNameAloneOnceOnly) {
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    const std::string zip = make(kind, std::string(kind.what).substr(0, 4) + ".zip");
    ASSERT_EQ(pkzip({"-z", zip}, read_file(dir_ / "LOGO.TXT")).exit_code, 0);

    ASSERT_EQ(pkzip({"-a", zip, dir_ / "AD.TXT"}).exit_code, 0);
    EXPECT_TRUE(tests_clean(zip));
    EXPECT_EQ(tool({"unzip", "-p", zip, "AD.TXT"}).out, read_file(dir_ / "AD.TXT"));
    EXPECT_EQ(tool({"unzip", "-p", zip, "NUMBERS.TXT"}).out, read_file(dir_ / "NUMBERS.TXT"));
    EXPECT_EQ(tool({"unzip", "-p", zip, "docs/AD.TXT"}).out, read_file(dir_ / "docs/AD.TXT"));
    EXPECT_EQ(comment_of(zip), "Downloaded from THE DEMO BBS\n555-0100\n");

    // The same file again: not a byte changes.
    const std::string once = read_file(zip);
    ASSERT_EQ(pkzip({"-a", zip, dir_ / "AD.TXT"}).exit_code, 0);
    EXPECT_EQ(read_file(zip), once);

    // New contents replace the member; a compressible one is deflated.
    std::string big_ad;
    for (int i = 0; i < 500; ++i) big_ad += "Call THE DEMO BBS today!\r\n";
    write_file(dir_ / "AD.TXT", big_ad);
    ASSERT_EQ(pkzip({"-a", zip, dir_ / "AD.TXT"}).exit_code, 0);
    EXPECT_TRUE(tests_clean(zip));
    const std::string listing = tool({"unzip", "-lv", zip}).out;
    EXPECT_EQ(count(listing, " AD.TXT\n"), 1) << listing;
    const std::size_t ours = listing.find("  AD.TXT\n");
    ASSERT_NE(ours, std::string::npos) << listing;
    const std::size_t line = listing.rfind('\n', ours) + 1;
    EXPECT_NE(listing.substr(line, ours - line).find("Defl:"), std::string::npos) << listing;
    EXPECT_EQ(tool({"unzip", "-p", zip, "AD.TXT"}).out, big_ad);
    // The replaced member was the last one: written over, not left behind.
    EXPECT_LT(read_file(zip).size(), once.size() + big_ad.size() / 4);
    write_file(dir_ / "AD.TXT", "THE DEMO BBS\r\nCall us: 555-0100\r\n");
  }
}

// Whatever fails, the archive is left byte for byte as it was.
TEST_F(Pkzip, FailuresLeaveTheArchiveAsItWas) {
  const std::string good = make(kinds[0], "good.zip");
  const std::string bytes = read_file(good);
  std::string cut = bytes.substr(0, bytes.size() / 2) + bytes.substr(bytes.size() - 100);
  std::string prefixed = std::string(700, 'M') + bytes;  // offsets that do not count the prefix
  testsupport::make_dirs(dir_ / "a_folder");

  const struct {
    const char* what;
    std::string archive;
    std::vector<std::string> args;  // after the archive's path
    std::string input;
    std::string limit;  // file-size limit in bytes, empty for none
  } cases[] = {
      {"missing FILE", bytes, {"-a", "@", dir_ / "NO_SUCH.TXT"}, "", ""},
      {"FILE is a folder", bytes, {"-a", "@", dir_ / "a_folder"}, "", ""},
      {"comment holding an end-record signature", bytes, {"-z", "@"}, "x PK\x05\x06 y", ""},
      {"disk full while adding",
       bytes,
       {"-a", "@", dir_ / "NUMBERS.TXT"},
       "",
       std::to_string(bytes.size() + 100)},
      {"disk full while commenting",
       bytes,
       {"-z", "@"},
       std::string(3000, 'c'),
       std::to_string(bytes.size() + 100)},
      {"cut archive", cut, {"-a", "@", dir_ / "AD.TXT"}, "", ""},
      {"cut archive, comment", cut, {"-z", "@"}, "logo", ""},
      {"prefix not counted in its offsets", prefixed, {"-z", "@"}, "logo", ""},
      {"not an archive", std::string(4000, 'x'), {"-a", "@", dir_ / "AD.TXT"}, "", ""},
      {"empty file", "", {"-z", "@"}, "logo", ""},
  };
  // The archive must not already hold NUMBERS.TXT for the add to grow it.
  const std::string renamed = dir_ / "NUMBERS2.TXT";
  for_each_row(cases, [&](const auto& c) {
    const std::string zip = dir_ / "victim.zip";
    write_file(zip, c.archive);
    std::vector<std::string> argv;
    if (!c.limit.empty()) argv = {"prlimit", "--fsize=" + c.limit};
    argv.push_back(testsupport::adapter("pkzip"));
    for (const std::string& a : c.args) argv.push_back(a == "@" ? zip : a);
    if (!c.limit.empty() && argv.back() == dir_ / "NUMBERS.TXT") {
      write_file(renamed, read_file(dir_ / "NUMBERS.TXT") + "more\n");
      argv.back() = renamed;
    }
    const Result r = tool(argv, {}, c.input);
    EXPECT_NE(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_file(zip), c.archive);
    EXPECT_FALSE(r.err.empty());
  });
}

// Archives our in-place edit does not take go to Info-ZIP zip, which
// writes a new archive; one whose prefix its offsets count is edited in
// place like any other.
TEST_F(Pkzip, ArchivesWithPrefixOrTrailerStillGetStamped) {
  const std::string plain = read_file(make(kinds[0], "p.zip"));
  const std::string sfx = dir_ / "sfx.zip";
  write_file(sfx, std::string(700, 'M') + plain);
  ASSERT_EQ(tool({"zip", "-q", "-A", sfx}).exit_code, 0);  // offsets now count the prefix
  const std::string trailer = dir_ / "trailer.zip";
  write_file(trailer, plain + "trailing bytes\n");

  for (const std::string& zip : {sfx, trailer}) {
    SCOPED_TRACE(zip);
    ASSERT_EQ(pkzip({"-z", zip}, "logo text").exit_code, 0);
    ASSERT_EQ(pkzip({"-a", zip, dir_ / "AD.TXT"}).exit_code, 0);
    EXPECT_EQ(comment_of(zip), "logo text\n");
    EXPECT_EQ(tool({"unzip", "-p", zip, "AD.TXT"}).out, read_file(dir_ / "AD.TXT"));
    EXPECT_EQ(tool({"unzip", "-p", zip, "README"}).out, "read me\n");
    EXPECT_NE(tool({"unzip", "-t", zip}).out.find("No errors detected"), std::string::npos);
  }
  EXPECT_EQ(read_file(sfx).substr(0, 700), std::string(700, 'M'));
}

TEST_F(Pkzip, RefusesOtherCommandLines) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"-z"}, {"-a", "x.zip"}, {"-d", "x.zip", "y"}}) {
    EXPECT_EQ(pkzip(args).exit_code, 1);
  }
}

}  // namespace
