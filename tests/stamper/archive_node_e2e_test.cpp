// The built pinwex on a node: real .ZIP and .ARJ archives on the CD-ROM
// drive, stamped in the TEMP folder by our pkzip and Debian's arj.
#include <string>
#include <vector>

#include "tests/support/node.hpp"
#include "tests/support/stamping_node.hpp"
#include "tests/support/table.hpp"

namespace {

using testsupport::count;
using testsupport::file_exists;
using testsupport::for_each_row;
using testsupport::NodeFolder;
using testsupport::read_file;
using testsupport::Result;
using testsupport::tool;
using testsupport::write_file;

class ArchiveNode : public testsupport::StampingNode {
 protected:
  void SetUp() override {
    lay_out("CDROM", "Downloaded from Test BBS - 555-0100\r\n", "Test BBS: call 555-0100\r\n",
            "CALLER1");
    const std::string work = node_.root() / "work";
    testsupport::make_dirs(work);
    write_file(work + "/UTIL.DOC", "Utility documentation\n");
    EXPECT_EQ(tool({"zip", "-q", "-j", l_ + "/CDROM/UTIL.ZIP", work + "/UTIL.DOC"}).exit_code, 0);
    EXPECT_EQ(tool({"arj", "a", "-y", "-e", l_ + "/CDROM/TOOLS.ARJ", work + "/UTIL.DOC"}).exit_code,
              0);
    write_file(l_ + "/CDROM/Archive.Zip", read_file(l_ + "/CDROM/UTIL.ZIP"));
    write_file(l_ + "/CDROM/util.arj", read_file(l_ + "/CDROM/TOOLS.ARJ"));
  }

  Result stamp(const std::vector<std::string>& names, bool cc,
               std::map<std::string, std::string> env = {}) {
    std::vector<std::string> lines = NodeFolder::default_lines();
    lines[10] = cc ? "Y" : "N";
    node_.config(lines);
    std::string list;
    for (const std::string& n : names) list += "L:\\CDROM\\" + n + "\r\n";
    node_.list(list);
    std::remove((node_.home() + "/PINWEX.LST").c_str());
    std::remove((node_.home() + "/pinwex.lst").c_str());
    return node_.pinwex({"PINWEX.CFG", "1", "@", "3"}, std::move(env));
  }
};

TEST_F(ArchiveNode, StampsRealArchivesFromTheCdRom) {
  for (bool cc : {false, true}) {
    SCOPED_TRACE(cc ? "cc on" : "cc off");
    const std::vector<std::string> names = {"UTIL.ZIP", "TOOLS.ARJ", "Archive.Zip", "util.arj"};
    const Result r = stamp(names, cc);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    std::vector<std::string> expected;
    for (const std::string& n : names) expected.push_back("F:\\TEMP1\\" + n);
    EXPECT_EQ(listed(), expected);
    EXPECT_EQ(r.out.find("Error running"), std::string::npos) << r.out;

    for (const std::string zip : {"UTIL.ZIP", "Archive.Zip"}) {
      const std::string path = f_ + "/TEMP1/" + zip;
      EXPECT_NE(tool({"unzip", "-z", path}).out.find("Downloaded from Test BBS"),
                std::string::npos);
      const std::string members = tool({"unzip", "-l", path}).out;
      EXPECT_EQ(count(members, "AD.TXT"), 1) << members;
      EXPECT_EQ(count(members, "UTIL.DOC"), 1) << members;
      EXPECT_EQ(tool({"unzip", "-tq", path}).exit_code, 0);
    }
    for (const std::string arj : {"TOOLS.ARJ", "util.arj"}) {
      const std::string path = f_ + "/TEMP1/" + arj;
      const std::string v = tool({"arj", "v", path}).out;
      EXPECT_NE(v.find("Downloaded from Test BBS"), std::string::npos) << v;
      EXPECT_EQ(count(v, ") AD.TXT\n"), 1) << v;
      EXPECT_EQ(tool({"arj", "t", path}).exit_code, 0);
    }
    // The CD-ROM's archives are never touched.
    EXPECT_EQ(tool({"unzip", "-l", l_ + "/CDROM/UTIL.ZIP"}).out.find("AD.TXT"), std::string::npos);
  }
}

// An archive that was stamped already (a sysop's own download area, a
// CD of a BBS that stamped) keeps one comment and one advertisement.
TEST_F(ArchiveNode, AStampedArchiveStampedAgainHoldsOneOfEach) {
  ASSERT_EQ(stamp({"UTIL.ZIP", "TOOLS.ARJ"}, false).exit_code, 0);
  for (const std::string n : {"UTIL.ZIP", "TOOLS.ARJ"}) {
    write_file(l_ + "/CDROM/" + n, read_file(f_ + "/TEMP1/" + n));
  }
  ASSERT_EQ(stamp({"UTIL.ZIP", "TOOLS.ARJ"}, false).exit_code, 0);
  EXPECT_EQ(read_file(f_ + "/TEMP1/UTIL.ZIP"), read_file(l_ + "/CDROM/UTIL.ZIP"));
  const std::string v = tool({"arj", "v", f_ + "/TEMP1/TOOLS.ARJ"}).out;
  EXPECT_EQ(count(v, ") AD.TXT\n"), 1) << v;
  EXPECT_EQ(count(v, "Downloaded from Test BBS"), 1) << v;
}

// No arj on the search path, and archives of both kinds that are corrupt:
// each is listed from TEMP exactly as it came from the CD-ROM, and the
// console names the file and the program.
TEST_F(ArchiveNode, ArchiverMissingOrArchiveCorruptSendsTheCopyUnchanged) {
  std::string zip = read_file(l_ + "/CDROM/UTIL.ZIP");
  write_file(l_ + "/CDROM/CUT.ZIP", zip.substr(0, zip.size() / 2) + zip.substr(zip.size() - 40));
  std::string arj = read_file(l_ + "/CDROM/TOOLS.ARJ");
  for (std::size_t i = 40; i < 60; ++i) arj[i] = static_cast<char>(arj[i] ^ 0x55);
  write_file(l_ + "/CDROM/BAD.ARJ", arj);
  const std::string nothing = node_.root() / "empty_bin";
  testsupport::make_dirs(nothing);

  struct Case {
    std::string name;
    std::string program;
    std::map<std::string, std::string> env;
  };
  const Case cases[] = {
      // arj's route, chosen by the sysop, with no arj to run.
      {"TOOLS.ARJ", "arj", {{"PATH", nothing}, {"PINWEX_ARCHIVERS", "programs"}}},
      {"CUT.ZIP", "pkzip", {}},
      {"BAD.ARJ", "arj", {}},
  };
  for_each_row(cases, [&](const Case& c) {
    const Result r = stamp({c.name, "UTIL.ZIP"}, false, c.env);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(listed(), (std::vector<std::string>{"F:\\TEMP1\\" + c.name, "F:\\TEMP1\\UTIL.ZIP"}));
    EXPECT_EQ(read_file(f_ + "/TEMP1/" + c.name), read_file(l_ + "/CDROM/" + c.name));
    EXPECT_NE(r.out.find("Error running " + c.program + " on " + c.name), std::string::npos)
        << r.out;
    EXPECT_FALSE(file_exists(f_ + "/TEMP1/" + c.name + ".pwxkeep"));
    // The next file of the list is stamped as usual.
    EXPECT_NE(tool({"unzip", "-l", f_ + "/TEMP1/UTIL.ZIP"}).out.find("AD.TXT"), std::string::npos);
  });
  // Our own editor needs no arj for an archive it reads with certainty.
  ASSERT_EQ(stamp({"TOOLS.ARJ"}, false, {{"PATH", nothing}}).exit_code, 0);
  const std::string v = tool({"arj", "v", f_ + "/TEMP1/TOOLS.ARJ"}).out;
  EXPECT_EQ(count(v, ") AD.TXT\n"), 1) << v;
  EXPECT_NE(v.find("Downloaded from Test BBS"), std::string::npos) << v;
}

}  // namespace
