/*
 * Tests the fifteen-line settings file. The table of lines runs in line order, and format writes
 * CR LF lines that parse back unchanged. Parse takes exactly one setting per line, whatever its
 * length, and keeps each line's "\n". Lines past the fifteenth are ignored and missing ones stay
 * empty. The file also checks TEMP folder paths per node and the multinode letter.
 */
#include "common/config_lines.hpp"

#include <gtest/gtest.h>

#include "common/node_temp.hpp"

namespace {

config::Settings sample() {
  config::Settings s;
  s.bbs = "THE BBS";
  s.md = "LMP";
  s.lg = "C:\\PCB\\LOGO.TXT";
  s.td = "F:\\TEMP";
  s.cl = "C:\\PCB\\MAIN\\CALLER";
  s.mnq = "Y";
  s.as = "Y";
  s.gs = "y";
  s.zs = "N";
  s.ad = "Ye";
  s.cc = "";
  s.vm = "DIRECT";
  s.ap = "C:\\PCB\\AD.TXT";
  s.gc = "C:\\PCB\\GIFCOM.EXT";
  // The format test below expects the last 40 bytes to be "handshake both pB4096 estimate 0
  // SPEED\r\n", so it relies on this fixed string ending that way.
  s.dszi = std::string(config::fixed_dszi);
  return s;
}

TEST(ConfigLines, TableIsInLineOrder) {
  for (std::size_t i = 0; i < config::lines.size(); ++i) {
    EXPECT_EQ(config::lines[i].number, static_cast<int>(i + 1));
  }
  EXPECT_EQ(config::lines[14].name, "dszi");
}

TEST(ConfigLines, FormatWritesFifteenCrLfLinesThatParseBack) {
  const config::Settings s = sample();
  const std::string bytes = config::format(s);
  // 17 bytes are "THE BBS\r\n" (9), "LMP\r\n" (5) and the first three characters of the logo path.
  EXPECT_EQ(bytes.substr(0, 17), "THE BBS\r\nLMP\r\nC:\\");
  // 40 bytes is exactly the fifteenth line plus its CR LF.
  EXPECT_EQ(bytes.substr(bytes.size() - 40), "handshake both pB4096 estimate 0 SPEED\r\n");
  // Reading is done in text mode, so CR LF arrives as "\n".
  std::string unix_text;
  for (char c : bytes) {
    if (c != '\r') unix_text += c;
  }
  const config::Settings back = config::parse(unix_text);
  for (const auto& line : config::lines) {
    // line.field is a pointer to member, so one loop covers every setting; parse keeps each line's
    // "\n", hence the appended "\n".
    EXPECT_EQ(back.*line.field, s.*line.field + "\n") << line.name;
  }
}

TEST(ConfigLines, LongLineStaysWithItsOwnSetting) {
  // A 33-character BBS name once pushed every later setting out of step.
  const std::string name(33, 'B');
  const config::Settings s = config::parse(name + "\nLMP\nC:\\LOGO\n");
  EXPECT_EQ(s.bbs, name + "\n");
  EXPECT_EQ(s.md, "LMP\n");
  EXPECT_EQ(s.lg, "C:\\LOGO\n");
  // The file holds only three lines, so the fourth setting and every later one stay empty.
  EXPECT_EQ(s.td, "");
}

TEST(ConfigLines, LinesAfterTheFifteenthAreIgnored) {
  std::string file;
  for (int i = 1; i <= 15; ++i) file += "v" + std::to_string(i) + "\n";
  // A blank line and more text after the fifteenth must not shift or alter any setting.
  file += "\nextra\n";
  const config::Settings s = config::parse(file);
  EXPECT_EQ(s.bbs, "v1\n");
  EXPECT_EQ(s.dszi, "v15\n");
}

TEST(ConfigLines, ShortFileLeavesTheRestEmptyAndLastLineMayLackItsEnd) {
  const config::Settings s = config::parse("A\nL");
  EXPECT_EQ(s.bbs, "A\n");
  // A last line with no line end is kept as it is, without a "\n".
  EXPECT_EQ(s.md, "L");
  EXPECT_EQ(s.lg, "");
  EXPECT_EQ(s.dszi, "");
}

TEST(NodeTemp, DirectoryAndCopyPath) {
  EXPECT_EQ(node_temp::directory("F:\\TEMP", "2"), "F:\\TEMP2");
  EXPECT_EQ(node_temp::file_path("F:\\TEMP", "12", "UTIL.ZIP"), "F:\\TEMP12\\UTIL.ZIP");
  // The joining separator follows the base: "/" for an all-slash base, "\\" for the mixed one.
  EXPECT_EQ(node_temp::file_path("/srv/temp", "1", "a.zip"), "/srv/temp1/a.zip");
  EXPECT_EQ(node_temp::file_path("F:/mixed\\x", "1", "A"), "F:/mixed\\x1\\A");
  EXPECT_EQ(config::multinode_letter(3), "Y");
  EXPECT_EQ(config::multinode_letter(1), "N");
  EXPECT_EQ(config::multinode_letter(-2), "N");
}

}  // namespace
