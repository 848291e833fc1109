/*
 * Checks how loaded settings are read. Toggles and screen modes are tested both for what PINWEX
 * does with them and for whether a value reads as it looks. It also covers the caller-log and
 * matched-drive rules, then runs a full parse, completion and interpretation of fifteen lines.
 */
#include "common/config_meaning.hpp"

#include <gtest/gtest.h>

#include "tests/support/table.hpp"

namespace {

using testsupport::for_each_row;

TEST(ConfigMeaning, TogglesAndScreenModesReadAsPinwexActs) {
  struct Case {
    const char* value;
    bool on;     // as a toggle
    bool plain;  // reads as it looks
  } toggles[] = {{"Y", true, true},    {"y", true, true},    {"YES", true, false},
                 {" Y", true, false},  {"N", false, true},   {"n ", false, true},
                 {"NO", false, false}, {"", false, true},    {"0", false, false},
                 {"any", true, false}, {"Nay", true, false}, {"\t", false, true}};
  // YES, " Y", "any" and "Nay" all count as on, while N, NO, 0 and blank count as off. Only a lone
  // Y or N in either case, trailing blanks allowed, or a blank value reads plainly.
  for_each_row(toggles, [&](const auto& c) {
    EXPECT_EQ(config::toggle_on(c.value), c.on) << c.value;
    EXPECT_EQ(config::plain_toggle(c.value), c.plain) << c.value;
  });
  struct Mode {
    const char* value;
    bool direct;
    bool plain;
  } modes[] = {{"DIRECT", true, true}, {"direct ", true, true}, {"BIOS", false, true},
               {"", false, true},      {"D", true, false},      {"bios-d", true, false},
               {"VGA", false, false},  {"DIRECT!", true, false}};
  // Any D in either case selects direct video, as "bios-d" and "DIRECT!" show. Only DIRECT, BIOS
  // or blank, in any case and with trailing blanks allowed, read plainly.
  for_each_row(modes, [&](const auto& m) {
    EXPECT_EQ(config::direct_video(m.value), m.direct) << m.value;
    EXPECT_EQ(config::plain_screen_mode(m.value), m.plain) << m.value;
  });
}

TEST(ConfigMeaning, CallerLogAndMatchedDrives) {
  EXPECT_TRUE(config::caller_log_on("C:\\PCB\\CALLER"));
  // An @ anywhere in the path turns the caller log off, even inside a folder name.
  EXPECT_FALSE(config::caller_log_on("@"));
  EXPECT_FALSE(config::caller_log_on("C:\\PCB\\@CALLER"));
  // Only a lone "n" turns per-node logs off; blank and "NN" leave them on.
  EXPECT_TRUE(config::caller_log_per_node("Y"));
  EXPECT_TRUE(config::caller_log_per_node(""));
  EXPECT_TRUE(config::caller_log_per_node("NN"));
  EXPECT_FALSE(config::caller_log_per_node("n"));
  // Drive letters match without regard to case.
  EXPECT_TRUE(config::matched_drive("LmP", 'm'));
  EXPECT_TRUE(config::matched_drive("LmP", 'L'));
  EXPECT_FALSE(config::matched_drive("LmP", 'C'));
  EXPECT_FALSE(config::matched_drive("", 'C'));
}

TEST(ConfigMeaning, InterpretsEveryLoadedSetting) {
  config::Settings s = config::parse(
      "BBS \nLM\nC:\\LOGO\nF:\\TEMP\nC:\\CALLER\nY\nY\nN\nyes\nN\nN\nDIRECT\nC:\\AD\nC:\\GIF\nX\n");
  // Completion trims the BBS name and appends node "2" to the fifth value. The last value keeps
  // its "\n".
  config::complete_settings(s, "2");
  EXPECT_EQ(s.bbs, "BBS");
  EXPECT_EQ(s.cl, "C:\\CALLER2");
  EXPECT_EQ(s.dszi, "X\n");
  const config::Meaning m = config::interpret(s);
  EXPECT_TRUE(m.arj);
  EXPECT_FALSE(m.gif);
  EXPECT_TRUE(m.zip);
  EXPECT_FALSE(m.ad);
  EXPECT_FALSE(m.copy_all);
  EXPECT_TRUE(m.direct_video);
  EXPECT_TRUE(m.log_on);
  EXPECT_EQ(m.matched_drives, "LM");
}

}  // namespace
