// Each list line as the entry its route gets: the path without its line
// end, the name, the drive test, the TEMP copy and where routing takes
// the file. Within one run a second file of one name (compared without
// regard to case) takes a numbered folder of TEMP, so no copy replaces
// another.
#include "stamper/listed_file.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/table.hpp"

namespace {

using testsupport::for_each_row;

stamper::Run run_with(const std::string& td, const std::string& cc) {
  stamper::Run run;
  run.mn = "1";
  run.cfg.td = td;
  run.cfg.md = "L";
  run.cfg.cc = cc;
  run.opts = stamper::interpret(run.cfg);
  return run;
}

TEST(ListedFile, EveryLineOfOneRun) {
  const stamper::Run run = run_with("F:\\TEMP", "N");
  stamper::TempFolders folders;
  const struct {
    std::string line, path, name;
    bool matched;
    std::string copy;  // checked for matched files only: no other is copied
  } rows[] = {
      {"L:\\AREA1\\SAME.ZIP\r\n", "L:\\AREA1\\SAME.ZIP", "SAME.ZIP", true, "F:\\TEMP1\\SAME.ZIP"},
      {"L:\\AREA2\\SAME.ZIP \t", "L:\\AREA2\\SAME.ZIP", "SAME.ZIP", true, "F:\\TEMP1\\2\\SAME.ZIP"},
      {"l:\\area3\\same.zip", "l:\\area3\\same.zip", "same.zip", true, "F:\\TEMP1\\3\\same.zip"},
      // Off the matched drives: sent from where it lies, never copied.
      {"C:\\DL\\SAME.ZIP", "C:\\DL\\SAME.ZIP", "SAME.ZIP", false, ""},
      {"L:\\AREA1\\README.TXT", "L:\\AREA1\\README.TXT", "README.TXT", true,
       "F:\\TEMP1\\README.TXT"},
      {"L:/AREA2/readme.txt", "L:/AREA2/readme.txt", "readme.txt", true,
       "F:\\TEMP1\\2\\readme.txt"},
      {"L:\\AREA4\\Same.Zip", "L:\\AREA4\\Same.Zip", "Same.Zip", true, "F:\\TEMP1\\4\\Same.Zip"},
      // Names that only begin alike are names of their own.
      {"L:\\AREA1\\SAME.ZIPX", "L:\\AREA1\\SAME.ZIPX", "SAME.ZIPX", true, "F:\\TEMP1\\SAME.ZIPX"},
  };
  for_each_row(rows, [&](const auto& row) {
    const stamper::ListedFile f = stamper::listed_file(run, row.line, folders);
    EXPECT_EQ(f.listed, row.line);
    EXPECT_EQ(f.path, row.path);
    EXPECT_EQ(f.name, row.name);
    EXPECT_EQ(f.matched, row.matched);
    if (row.matched) {
      EXPECT_EQ(f.copy, row.copy);
      EXPECT_EQ(f.temp_folder, row.copy.substr(0, row.copy.size() - row.name.size() - 1));
      EXPECT_EQ(f.numbered_folder, f.temp_folder != "F:\\TEMP1");
    }
    // Copy any format off: routing takes the file where it lies.
    EXPECT_EQ(f.passed_from, f.path);
  });
}

// A host path as `td` keeps "/" throughout; with copy any format on,
// routing takes a matched file from its copy.
TEST(ListedFile, HostTempFolderAndCopyAllOn) {
  const stamper::Run run = run_with("/srv/temp", "Y");
  stamper::TempFolders folders;
  const std::vector<std::string> copies = {"/srv/temp1/SAME.ZIP", "/srv/temp1/2/SAME.ZIP"};
  for (const std::string& copy : copies) {
    const stamper::ListedFile f = stamper::listed_file(run, "L:\\CD\\SAME.ZIP\r\n", folders);
    EXPECT_EQ(f.copy, copy);
    EXPECT_EQ(f.passed_from, copy);
  }
  const stamper::ListedFile off = stamper::listed_file(run, "C:\\DL\\SAME.ZIP", folders);
  EXPECT_EQ(off.passed_from, "C:\\DL\\SAME.ZIP");
  // A run of one file: its copy lies in the node TEMP directory.
  EXPECT_EQ(stamper::listed_file(run, "L:\\CD\\SAME.ZIP").copy, "/srv/temp1/SAME.ZIP");
}

}  // namespace
