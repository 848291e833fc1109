// The built pinwex run in a node folder with a drive map, as a BBS runs it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/node.hpp"
#include "tests/support/table.hpp"

namespace {

using testsupport::file_exists;
using testsupport::for_each_row;
using testsupport::make_dirs;
using testsupport::NodeFolder;
using testsupport::read_file;
using testsupport::write_file;

// A node with a CD-ROM L:, a hard disk C:, a TEMP drive F: with TEMP1.
class Pinwex : public ::testing::Test {
 protected:
  void SetUp() override {
    cd_ = node_.drive('L');
    hd_ = node_.drive('C');
    tmp_ = node_.drive('F');
    make_dirs(tmp_ + "/TEMP1");
    make_dirs(cd_ + "/CDROM");
    make_dirs(hd_ + "/DL");
    make_dirs(hd_ + "/PCB");
    write_file(hd_ + "/PCB/CALLER", "");
    node_.graphics_flag('N');
  }
  std::vector<std::string> lines(std::initializer_list<std::pair<int, std::string>> changes) {
    auto l = NodeFolder::default_lines();
    for (const auto& [line, value] : changes) l[static_cast<std::size_t>(line - 1)] = value;
    return l;
  }
  std::string listed() { return read_file(node_.home() + "/pinwex.lst"); }
  NodeFolder node_;
  std::string cd_, hd_, tmp_;
};

TEST_F(Pinwex, ListModePassesThroughAndCopiesWithCopyAllOn) {
  write_file(cd_ + "/CDROM/README.TXT", "readme on the CD");
  write_file(hd_ + "/DL/NOTES.TXT", "notes");
  node_.config(lines({{11, "Y"}}));
  node_.list("L:\\CDROM\\README.TXT\r\nC:\\DL\\NOTES.TXT\r\nl:\\cdrom\\readme.txt\r\n");
  const auto r = node_.pinwex({"PINWEX.CFG", "1", "@", "3"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  // The file listed again (its name in another case) goes out from a copy
  // of its own.
  EXPECT_EQ(listed(), "F:\\TEMP1\\README.TXT\r\nC:\\DL\\NOTES.TXT\r\nF:\\TEMP1\\2\\readme.txt\r\n");
  EXPECT_EQ(read_file(tmp_ + "/TEMP1/README.TXT"), "readme on the CD");
  EXPECT_EQ(read_file(tmp_ + "/TEMP1/2/readme.txt"), "readme on the CD");
  EXPECT_EQ(r.out, "\n");
}

// Files of one name from several areas of the CD (README.TXT and
// FILE_ID.DIZ are in every area) each go out as themselves: the second and
// later of a name (compared without regard to case) are copied into
// numbered folders of TEMP1, so no copy replaces another and PINWEX.LST
// never names one copy for two entries. With copy any format off only
// the files routing copies take a folder; the others go out from where
// they lie.
TEST_F(Pinwex, FilesOfOneNameEachGoOutAsThemselves) {
  const struct {
    const char* what;
    std::string cc;
    std::string list;
    std::string listed;
    std::vector<std::pair<std::string, std::string>> copies;  // host path under F:, bytes
  } rows[] = {
      {"copy any format on",
       "Y",
       "L:\\AREA1\\SAME.ZIP\r\nL:\\AREA2\\SAME.ZIP\r\nL:\\AREA1\\README.TXT\r\n"
       "l:\\area3\\same.zip\r\nL:\\AREA2\\README.TXT\r\n",
       "F:\\TEMP1\\SAME.ZIP\r\nF:\\TEMP1\\2\\SAME.ZIP\r\nF:\\TEMP1\\README.TXT\r\n"
       "F:\\TEMP1\\3\\same.zip\r\nF:\\TEMP1\\2\\README.TXT\r\n",
       {{"TEMP1/README.TXT", "readme of area 1"}, {"TEMP1/2/README.TXT", "readme of area 2"}}},
      {"copy any format off",
       "N",
       "L:\\AREA1\\SAME.ZIP\r\nL:\\AREA1\\README.TXT\r\nL:\\AREA2\\SAME.ZIP\r\n"
       "L:\\AREA2\\README.TXT\r\n",
       "F:\\TEMP1\\SAME.ZIP\r\nL:\\AREA1\\README.TXT\r\nF:\\TEMP1\\2\\SAME.ZIP\r\n"
       "L:\\AREA2\\README.TXT\r\n",
       {}},
  };
  for (const char* area : {"AREA1", "AREA2", "area3"}) {
    const std::string folder = cd_ + "/" + area;
    make_dirs(folder);
    const std::string doc = std::string(area) + ".DOC";
    write_file(folder + "/" + doc, std::string("document of ") + area);
    const std::string archive = std::string(area) == "area3" ? "same.zip" : "SAME.ZIP";
    testsupport::Process zip;
    zip.argv = {"/usr/bin/zip", "-q", "-j", archive, doc};
    zip.cwd = folder;
    ASSERT_EQ(testsupport::run(zip).exit_code, 0);
    std::filesystem::remove(folder + "/" + doc);
  }
  write_file(hd_ + "/PCB/LOGO.TXT", "Downloaded from Test BBS\r\n");
  write_file(cd_ + "/AREA1/README.TXT", "readme of area 1");
  write_file(cd_ + "/AREA2/README.TXT", "readme of area 2");
  for_each_row(rows, [&](const auto& row) {
    std::filesystem::remove_all(tmp_ + "/TEMP1");
    make_dirs(tmp_ + "/TEMP1");
    std::remove((node_.home() + "/pinwex.lst").c_str());
    node_.config(lines({{11, row.cc}, {10, "N"}}));
    node_.list(row.list);
    const auto r = node_.pinwex({"PINWEX.CFG", "1", "@", "3"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(listed(), row.listed);
    // Each archive's copy is its own, stamped.
    std::vector<std::string> copies = {"TEMP1/SAME.ZIP", "TEMP1/2/SAME.ZIP"};
    if (row.cc == "Y") copies.push_back("TEMP1/3/same.zip");
    for (std::size_t i = 0; i < copies.size(); ++i) {
      testsupport::Process unzip;
      unzip.argv = {"/usr/bin/unzip", "-p", tmp_ + "/" + copies[i]};
      EXPECT_EQ(testsupport::run(unzip).out, std::string("document of ") + (i == 2   ? "area3"
                                                                            : i == 1 ? "AREA2"
                                                                                     : "AREA1"))
          << copies[i];
      unzip.argv = {"/usr/bin/unzip", "-z", tmp_ + "/" + copies[i]};
      EXPECT_NE(testsupport::run(unzip).out.find("Test BBS"), std::string::npos) << copies[i];
    }
    for (const auto& [path, bytes] : row.copies) EXPECT_EQ(read_file(tmp_ + "/" + path), bytes);
  });
}

TEST_F(Pinwex, ListLinesInEveryShape) {
  node_.config(lines({}));
  struct Case {
    std::string list, listed;
  } cases[] = {
      {"C:\\A.TXT\nC:\\B.TXT\n", "C:\\A.TXT\r\nC:\\B.TXT\r\n"},
      {"C:\\A.TXT\r\nC:\\B.TXT", "C:\\A.TXT\r\nC:\\B.TXT\r\n"},
      // A blank line is an entry with an empty path.
      {"C:\\A.TXT\r\n\r\nC:\\B.TXT\r\n", "C:\\A.TXT\r\n\r\nC:\\B.TXT\r\n"},
      // Trailing blanks go; case stays; long paths are held whole.
      {"c:\\dl\\Mixed.Txt  \t\r\n", "c:\\dl\\Mixed.Txt\r\n"},
      {"C:\\" + std::string(120, 'D') + "\\FILE.TXT\r\n",
       "C:\\" + std::string(120, 'D') + "\\FILE.TXT\r\n"},
  };
  for_each_row(cases, [&](const auto& c) {
    std::remove((node_.home() + "/pinwex.lst").c_str());
    node_.list(c.list);
    const auto r = node_.pinwex({"PINWEX.CFG", "1", "@", "3"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(listed(), c.listed) << "list: " << c.list;
  });
}

TEST_F(Pinwex, EmptyListListsNothingAndRunsAppend) {
  node_.config(lines({}));
  node_.list("");
  auto r = node_.pinwex({"PINWEX.CFG", "1", "@", "3"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_FALSE(file_exists(node_.home() + "/pinwex.lst"));

  node_.list("C:\\ONE.TXT\r\n");
  EXPECT_EQ(node_.pinwex({"PINWEX.CFG", "1", "@", "3"}).exit_code, 0);
  node_.list("C:\\TWO.TXT\r\n");
  EXPECT_EQ(node_.pinwex({"PINWEX.CFG", "1", "@any text@", "3", "2400", "O"}).exit_code, 0);
  EXPECT_EQ(listed(), "C:\\ONE.TXT\r\nC:\\TWO.TXT\r\n");
}

TEST_F(Pinwex, SingleFileMode) {
  write_file(cd_ + "/CDROM/DOC.TXT", "doc");
  node_.config(lines({{11, "Y"}}));
  const auto r = node_.pinwex({"PINWEX.CFG", "1", "L:\\CDROM\\DOC.TXT", "3"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(listed(), "F:\\TEMP1\\DOC.TXT\r\n");
  EXPECT_EQ(read_file(tmp_ + "/TEMP1/DOC.TXT"), "doc");
  EXPECT_EQ(r.out, "\n\n");
}

TEST_F(Pinwex, MatchedFileWithCopyAllOffIsListedFromWhereItLies) {
  write_file(cd_ + "/CDROM/DOC.TXT", "doc");
  node_.config(lines({{11, "N"}}));
  node_.list("L:\\CDROM\\DOC.TXT\r\n");
  EXPECT_EQ(node_.pinwex({"PINWEX.CFG", "1", "@", "3"}).exit_code, 0);
  EXPECT_EQ(listed(), "L:\\CDROM\\DOC.TXT\r\n");
  EXPECT_FALSE(file_exists(tmp_ + "/TEMP1/DOC.TXT"));
}

TEST_F(Pinwex, FailuresThatEndTheRun) {
  // No configuration file.
  auto r = node_.pinwex({"NOCFG.CFG", "1", "@", "3"});
  EXPECT_EQ(r.exit_code, 1);
  // The log's path is not known yet, so its own message comes first.
  // With no screen each message ends its line.
  EXPECT_EQ(r.out, "Error opening Caller Log-Bypassing\nError opening NOCFG.CFG file...Exiting\n");

  // No download list.
  node_.config(lines({}));
  r = node_.pinwex({"PINWEX.CFG", "1", "@", "3"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "Error Opening PCBDSZ.LST\n");
  EXPECT_FALSE(file_exists(node_.home() + "/pinwex.lst"));
}

// A second list whose name differs only in case (a caller's upload into
// the node folder) is never read, whichever of the two is the BBS's.
TEST_F(Pinwex, AListWithACaseTwinIsRefused) {
  write_file(cd_ + "/CDROM/DOC.TXT", "doc");
  write_file(cd_ + "/CDROM/EVIL.TXT", "evil");
  node_.config(lines({{11, "N"}}));
  for (const char* twin : {"pcbdsz.lst", "PcbDsz.Lst"}) {
    node_.list("L:\\CDROM\\DOC.TXT\r\n");
    write_file(node_.home() + "/" + twin, "L:\\CDROM\\EVIL.TXT\r\n");
    const auto r = node_.pinwex({"PINWEX.CFG", "1", "@", "3"},
                                {{"PINWEX_DIAGNOSTICS", node_.home() + "/diagnostics.log"}});
    EXPECT_EQ(r.exit_code, 1) << twin;
    EXPECT_EQ(r.out, "Error Opening PCBDSZ.LST\n") << twin;
    EXPECT_FALSE(file_exists(node_.home() + "/pinwex.lst")) << twin;
    EXPECT_NE(read_file(node_.home() + "/diagnostics.log").find("differ only in case"),
              std::string::npos)
        << twin;
    std::filesystem::remove(node_.home() + "/" + twin);
  }
  // Alone, a list in any case is read as before.
  std::filesystem::remove(node_.home() + "/PCBDSZ.LST");
  write_file(node_.home() + "/pcbdsz.lst", "L:\\CDROM\\DOC.TXT\r\n");
  EXPECT_EQ(node_.pinwex({"PINWEX.CFG", "1", "@", "3"}).exit_code, 0);
  EXPECT_EQ(listed(), "L:\\CDROM\\DOC.TXT\r\n");
}

TEST_F(Pinwex, RefusesBadArguments) {
  node_.config(lines({}));
  node_.list("C:\\A.TXT\r\n");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"PINWEX.CFG", "1", "@"},
           {"PINWEX.CFG", "..", "@", "3"},
           {"PINWEX.CFG", "1234", "@", "3"},
           {"PINWEX.CFG", "1/..", "@", "3"},
           {"PINWEX.CFG", "", "@", "3"},
       }) {
    const auto r = node_.pinwex(args);
    EXPECT_EQ(r.exit_code, 1) << args[1];
    EXPECT_FALSE(file_exists(node_.home() + "/pinwex.lst"));
  }
  // Trailing blanks of the node number go, as for every setting.
  EXPECT_EQ(node_.pinwex({"PINWEX.CFG", "12 ", "@", "3"}).exit_code, 0);
}

TEST_F(Pinwex, MissingGraphicsFlagIsReportedAndTheRunGoesOn) {
  std::remove((node_.home() + "/PCBOARD.SYS").c_str());
  node_.config(lines({}));
  node_.list("C:\\A.TXT\r\n");
  const auto r = node_.pinwex({"PINWEX.CFG", "1", "@", "3"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "Error opening Caller Log-Bypassing\nError reading PCBOARD.SYS..Bypassing\n\n");
  EXPECT_EQ(listed(), "C:\\A.TXT\r\n");
}

TEST_F(Pinwex, UnwritableListSkipsTheEntryAndGoesOn) {
  node_.config(lines({}));
  node_.list("C:\\A.TXT\r\nC:\\B.TXT\r\n");
  make_dirs(node_.home() + "/pinwex.lst");  // cannot be opened as a file, even by root
  const auto r = node_.pinwex({"PINWEX.CFG", "1", "@", "3"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "Error opening PINWEX.LST\nError opening PINWEX.LST\n");
}

TEST_F(Pinwex, FailedCopySendsTheFileFromWhereItLies) {
  write_file(cd_ + "/CDROM/DOC.TXT", "doc");
  write_file(cd_ + "/CDROM/NEXT.TXT", "next");
  // Node 2 has no TEMP2 folder.
  node_.config(lines({{11, "Y"}}));
  node_.list("L:\\CDROM\\DOC.TXT\r\nL:\\CDROM\\MISSING.TXT\r\nL:\\CDROM\\.\r\n");
  const auto r = node_.pinwex({"PINWEX.CFG", "2", "@", "3"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(listed(), "L:\\CDROM\\DOC.TXT\r\nL:\\CDROM\\MISSING.TXT\r\nL:\\CDROM\\.\r\n");
  EXPECT_NE(r.out.find("Error copying L:\\CDROM\\DOC.TXT to TEMP..Bypassing"), std::string::npos)
      << r.out;
  EXPECT_EQ(read_file(cd_ + "/CDROM/DOC.TXT"), "doc");
}

// The cause of a failed step reaches the sysop's diagnostics, never the
// caller or the console: what was being done and why it did not work.
TEST_F(Pinwex, TheCauseOfAFailedRouteGoesToTheDiagnostics) {
  write_file(cd_ + "/CDROM/DOC.TXT", "doc");
  write_file(cd_ + "/CDROM/UTIL.ZIP", "not an archive at all");
  make_dirs(tmp_ + "/TEMP3");
  node_.config(lines({{11, "N"}}));
  node_.list("L:\\CDROM\\UTIL.ZIP\r\n");
  const std::string diagnostics = node_.root() / "diag.log";
  auto r = node_.pinwex({"PINWEX.CFG", "3", "@", "3"}, {{"PINWEX_DIAGNOSTICS", diagnostics}});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(listed(), "F:\\TEMP3\\UTIL.ZIP\r\n");
  std::string log = read_file(diagnostics);
  EXPECT_NE(log.find("pinwex[node 3]: running pkzip -z F:\\TEMP3\\UTIL.ZIP"), std::string::npos)
      << log;
  EXPECT_NE(log.find("pkzip"), std::string::npos) << log;
  EXPECT_EQ(r.out.find("node 3"), std::string::npos) << r.out;

  // Node 2 has no TEMP2 folder: the copy's cause names the folder.
  node_.config(lines({{11, "Y"}}));
  node_.list("L:\\CDROM\\DOC.TXT\r\n");
  r = node_.pinwex({"PINWEX.CFG", "2", "@", "3"}, {{"PINWEX_DIAGNOSTICS", diagnostics}});
  EXPECT_EQ(r.exit_code, 0);
  log = read_file(diagnostics);
  EXPECT_NE(log.find("pinwex[node 2]: copying L:\\CDROM\\DOC.TXT to TEMP"), std::string::npos)
      << log;
  EXPECT_NE(log.find("F:\\TEMP2"), std::string::npos) << log;
}

TEST_F(Pinwex, LongConfigLineDoesNotShiftLaterSettings) {
  write_file(cd_ + "/CDROM/DOC.TXT", "doc");
  // A 40-character BBS name: `md` must still be L and `cc` still on.
  node_.config(lines({{1, std::string(40, 'B')}, {11, "Y"}}));
  node_.list("L:\\CDROM\\DOC.TXT\r\n");
  EXPECT_EQ(node_.pinwex({"PINWEX.CFG", "1", "@", "3"}).exit_code, 0);
  EXPECT_EQ(listed(), "F:\\TEMP1\\DOC.TXT\r\n");
}

TEST_F(Pinwex, HostileFileNamesAreJustNames) {
  const std::string name = "$(touch PWNED);touch PWNED2 `touch PWNED3`.ZIP";
  write_file(cd_ + "/CDROM/" + name, "zip bytes");
  node_.config(lines({{11, "Y"}}));
  node_.list("L:\\CDROM\\" + name + "\r\n");
  const auto r = node_.pinwex({"PINWEX.CFG", "1", "@", "3"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(listed(), "F:\\TEMP1\\" + name + "\r\n");
  EXPECT_EQ(read_file(tmp_ + "/TEMP1/" + name), "zip bytes");
  for (const std::string& dir : {node_.home(), cd_ + "/CDROM", tmp_ + "/TEMP1", hd_}) {
    for (const char* f : {"/PWNED", "/PWNED2", "/PWNED3"}) EXPECT_FALSE(file_exists(dir + f));
  }
}

}  // namespace
