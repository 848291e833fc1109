// checkext: every row of the routing table, seen by the commands run, the
// status words and labels handed to the screen, the path PINWEX.LST gets
// and the bytes of the files.
#include <string>
#include <vector>

#include "platform/dos/command_runner.hpp"
#include "stamper/file_routing.hpp"
#include "tests/stamper/stamper_fixture.hpp"

namespace {

using stamper::Extension;
using testsupport::file_exists;
using testsupport::read_file;
using testsupport::tool;
using testsupport::write_file;

TEST(ExtensionOf, LastThreeLettersWithoutRegardToCase) {
  const struct {
    const char* name;
    Extension ext;
  } cases[] = {
      {"UTIL.ZIP", Extension::zip},    {"Archive.Zip", Extension::zip},
      {"NOTAZIP", Extension::zip},     {"util.zip \t", Extension::zip},
      {"picture.gif", Extension::gif}, {"TOOLS.ARJ", Extension::arj},
      {"x.aRj", Extension::arj},       {"README.TXT", Extension::other},
      {"ZIP.TXT", Extension::other},   {"IP", Extension::other},
      {"", Extension::other},          {"ZIP", Extension::zip},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stamper::extension_of(c.name), c.ext) << '"' << c.name << '"';
  }
}

enum class Content { zip, arj, gif, text };

struct Row {
  bool cc;
  std::string name;
  std::string toggle;  // the value of the format's toggle (zs, gs or as)
  std::vector<std::string> commands;
  std::vector<std::string> screen;  // empty: not checked (fgif's own)
  bool listed_from_temp;
};

class Routing : public testsupport::StamperNode {
 protected:
  // The file on the CD-ROM, as zip, arj or the test made it.
  std::string make_source(const std::string& name) {
    const std::string path = l_ + "/CDROM/" + name;
    const std::string work = root_ / "work";
    testsupport::make_dirs(work);
    write_file(work + "/UTIL.DOC", "documentation\n");
    switch (content_of(name)) {
      case Content::zip: {
        std::remove((work + "/a.zip").c_str());
        EXPECT_EQ(tool({"zip", "-q", "-j", work + "/a.zip", work + "/UTIL.DOC"}).exit_code, 0);
        write_file(path, read_file(work + "/a.zip"));
        break;
      }
      case Content::arj:
        std::remove(path.c_str());
        EXPECT_EQ(tool({"arj", "a", "-y", "-e", path, work + "/UTIL.DOC"}).exit_code, 0);
        break;
      case Content::gif:
        write_file(path, std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 13));
        break;
      case Content::text:
        write_file(path, "plain text\r\n");
        break;
    }
    return path;
  }

  static Content content_of(const std::string& name) {
    switch (stamper::extension_of(name)) {
      case Extension::zip:
        return Content::zip;
      case Extension::arj:
        return Content::arj;
      case Extension::gif:
        return Content::gif;
      case Extension::other:
        break;
    }
    return Content::text;
  }

  std::string& toggle_for(const std::string& name) {
    switch (stamper::extension_of(name)) {
      case Extension::zip:
        return run_.cfg.zs;
      case Extension::gif:
        return run_.cfg.gs;
      case Extension::arj:
        return run_.cfg.as;
      case Extension::other:
        break;
    }
    static std::string none;
    return none;
  }
};

TEST_F(Routing, EveryRowOfTheTable) {
  const std::string zip_z = "pkzip -z F:\\TEMP1\\";
  const std::string zip_a = "pkzip -a F:\\TEMP1\\";
  const std::string copy = "Copy L:\\CDROM\\";
  const std::string logo = " <C:\\PCB\\LOGO.TXT >nul";
  const std::string ad = " C:\\PCB\\AD.TXT >nul";
  const Row rows[] = {
      // cc off: the copy is made here, after the caller line.
      {false,
       "UTIL.ZIP",
       "Y",
       {copy + "UTIL.ZIP F:\\TEMP1 >nul", zip_z + "UTIL.ZIP" + logo, zip_a + "UTIL.ZIP" + ad},
       {"w0", "w1", "l2"},
       true},
      {false,
       "Archive.Zip",
       "y",
       {copy + "Archive.Zip F:\\TEMP1 >nul", zip_z + "Archive.Zip" + logo,
        zip_a + "Archive.Zip" + ad},
       {"w0", "w1", "l2"},
       true},
      {false,
       "NOTAZIP",
       "Yes",
       {copy + "NOTAZIP F:\\TEMP1 >nul", zip_z + "NOTAZIP" + logo, zip_a + "NOTAZIP" + ad},
       {"w0", "w1", "l2"},
       true},
      {false, "UTIL.ZIP", "N", {}, {"w5", "l4"}, false},
      {false, "picture.gif", "Y", {copy + "picture.gif F:\\TEMP1 >nul"}, {}, true},
      {false, "PICTURE.GIF", "0", {}, {"w3", "l4"}, false},
      {false,
       "TOOLS.ARJ",
       "Y",
       {copy + "TOOLS.ARJ F:\\TEMP1 >nul", "arj c F:\\TEMP1\\TOOLS.ARJ -zC:\\PCB\\LOGO.TXT >nul",
        "arj a F:\\TEMP1\\TOOLS.ARJ C:\\PCB\\AD.TXT >nul"},
       {"w0", "w1", "l2"},
       true},
      {false, "tools.arj", "", {}, {"w4", "l4"}, false},
      {false, "README.TXT", "", {}, {"w6", "l4"}, false},
      // cc on: the list already copied the file into TEMP.
      {true,
       "util.zip",
       "Y",
       {zip_z + "util.zip" + logo, zip_a + "util.zip" + ad},
       {"w1", "l2"},
       true},
      {true, "UTIL.ZIP", "N", {}, {"w5", "l5"}, true},
      {true, "PICTURE.GIF", "Y", {}, {}, true},
      {true, "PICTURE.GIF", "N", {}, {"w3", "l5"}, true},
      {true,
       "TOOLS.ARJ",
       "Y",
       {"arj c F:\\TEMP1\\TOOLS.ARJ -zC:\\PCB\\LOGO.TXT >nul",
        "arj a F:\\TEMP1\\TOOLS.ARJ C:\\PCB\\AD.TXT >nul"},
       {"w1", "l2"},
       true},
      {true, "TOOLS.ARJ", "N", {}, {"w4", "l5"}, true},
      {true, "README.TXT", "", {}, {"w1", "l5"}, true},
  };
  // The archivers as programs, as a sysop's own receive them; then our own
  // editors, which run no command for an ARJ and leave the same rows.
  for (const bool programs : {true, false}) {
    // Each pass from an empty TEMP folder: names are found case-blind.
    tool({"find", f_ + "/TEMP1", "-type", "f", "-delete"});
    if (programs) {
      dos::run_archivers_as_programs(true);
    } else {
      dos::run_archivers_as_programs(false);
    }
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(programs ? "programs, " : "our editors, ") +
                   (row.cc ? "cc on, " : "cc off, ") + row.name + " toggle '" + row.toggle + "'");
      const bool ours = !programs && content_of(row.name) == Content::arj && row.toggle == "Y";
      std::remove((home_ + "/pinwex.lst").c_str());
      const std::string temp_copy = f_ + "/TEMP1/" + row.name;
      std::remove(temp_copy.c_str());
      runner_.calls.clear();
      testsupport::screen_codes.clear();
      run_.cfg.zs = run_.cfg.gs = run_.cfg.as = "Y";
      run_.cfg.cc = row.cc ? "Y" : "N";
      toggle_for(row.name) = row.toggle;
      const std::string source = make_source(row.name);
      const std::string original = read_file(source);
      const std::string own_path = "L:\\CDROM\\" + row.name;
      // What the list does first when cc is on.
      if (row.cc) write_file(temp_copy, original);
      const stamper::ListedFile file = entry(own_path + "\r\n");

      report(stamper::checkext(run_, file, progress()));

      EXPECT_EQ(file.name, row.name);
      EXPECT_EQ(runner_.texts(), ours ? std::vector<std::string>{} : row.commands);
      if (!row.screen.empty()) {
        EXPECT_EQ(testsupport::screen_codes, row.screen);
      } else {
        // fgif decides its own word and label; routing never says the
        // format is off.
        for (const std::string& code : testsupport::screen_codes) EXPECT_NE(code, "w3");
      }
      EXPECT_EQ(read_file(source), original) << "the CD-ROM's file was changed";
      if (row.listed_from_temp) {
        // fgif may leave a GIF out of the list, and stamps it its own way.
        if (row.screen.empty()) {
          EXPECT_TRUE(listed().empty() ||
                      listed() == std::vector<std::string>{"F:\\TEMP1\\" + row.name});
          EXPECT_TRUE(file_exists(temp_copy));
          continue;
        }
        EXPECT_EQ(listed(), std::vector<std::string>{"F:\\TEMP1\\" + row.name});
        ASSERT_TRUE(file_exists(temp_copy));
        if (row.commands.empty()) {
          EXPECT_EQ(read_file(temp_copy), original);
        } else if (content_of(row.name) == Content::zip) {
          EXPECT_NE(tool({"unzip", "-z", temp_copy}).out.find("Downloaded from Test BBS"),
                    std::string::npos);
          EXPECT_NE(tool({"unzip", "-l", temp_copy}).out.find("AD.TXT"), std::string::npos);
        } else {
          const std::string v = tool({"arj", "v", temp_copy}).out;
          EXPECT_NE(v.find("Downloaded from Test BBS"), std::string::npos) << v;
          EXPECT_NE(v.find("AD.TXT"), std::string::npos) << v;
        }
      } else {
        EXPECT_EQ(listed(), std::vector<std::string>{own_path});
        EXPECT_FALSE(file_exists(temp_copy));
      }
    }
  }
}

// A copy into TEMP that fails sends the file from where it lies and
// stamps nothing. A TEMP folder that is not there is such a failure:
// COPY would make a file of the folder's name.
TEST_F(Routing, AFailedCopyBypassesTheStamping) {
  run_.cfg.td = "F:\\MISSING";
  make_source("UTIL.ZIP");
  const stamper::ListedFile file = entry("L:\\CDROM\\UTIL.ZIP");
  testing::internal::CaptureStdout();
  report(stamper::checkext(run_, file, progress()));
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(runner_.calls.empty());
  EXPECT_FALSE(file_exists(f_ + "/MISSING1"));
  EXPECT_EQ(testsupport::screen_codes, (std::vector<std::string>{"w0", "w7", "l4"}));
  EXPECT_EQ(listed(), std::vector<std::string>{"L:\\CDROM\\UTIL.ZIP"});
}

}  // namespace
