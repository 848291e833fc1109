// Console text at the hardware cursor (teletype rules), and how the file
// list's writers follow the cursor that a message leaves.
#include <gtest/gtest.h>

#include "tests/video/kit_fixture.hpp"

namespace {

using video::Kit;
using video::KitOptions;
using videotest::chars;

TEST(ConsoleOnScreen, MessageLandsAtTheCursorAndMovesWreadcur) {
  Kit kit(KitOptions{.console_on_screen = true});
  const video::WINDOW list = kit.wopen(12, 30, 23, 78, 3, 0x0F, 0x0F);
  kit.wgotoxy(2, 14);
  kit.wprintf("Working...");
  kit.console("Error opening Caller Log-Bypassing");
  // Not clipped to the window: it runs over the border and wraps at 80.
  const auto& s = kit.screen();
  EXPECT_EQ("Working...Error opening Caller Log-", chars(s, 15, 45, 35));
  EXPECT_EQ("Bypassing", chars(s, 16, 0, 9));
  EXPECT_EQ(0x07, s.at(16, 0).attr);   // a cell never drawn gets the normal attribute
  EXPECT_EQ(0x0F, s.at(15, 60).attr);  // drawn cells keep theirs
  int row = 0, col = 0;
  ASSERT_EQ(list, kit.active());
  kit.wreadcur(&row, &col);
  EXPECT_EQ(16 - 13, row);
  EXPECT_EQ(9 - 31, col);

  // A message that ends with a line end puts the next texts a row lower.
  kit.console("\n");
  kit.wreadcur(&row, &col);
  EXPECT_EQ(4, row);
  EXPECT_EQ(-31, col);
  kit.wgotoxy(row, 35);
  kit.wprintf(" By-Passed");
  EXPECT_EQ(" By-Passed", chars(s, 17, 66, 10));
}

TEST(ConsoleOnScreen, TheWholeScreenScrollsAtTheBottom) {
  Kit kit(KitOptions{.console_on_screen = true});
  kit.wopen(20, 0, 24, 10, 0, 0x0F, 0x0F);
  kit.wgotoxy(2, 0);
  kit.console("line\n\n");  // from row 23: one line feed reaches row 24, the next scrolls
  const auto& s = kit.screen();
  EXPECT_EQ("\xDA\xC4", chars(s, 19, 0, 2));  // the window moved up with the screen
  EXPECT_EQ("line", chars(s, 22, 1, 4));
  EXPECT_EQ(video::CellState::erased, s.state(24, 0));
  EXPECT_EQ((video::Position{24, 0}), s.cursor());
}

TEST(ConsoleOnScreen, TerminalScrollsWithTheModel) {
  videotest::CountingSink sink;
  Kit kit(KitOptions{.sink = &sink, .console_on_screen = true});
  kit.wopen(0, 0, 3, 10, 0, 0x0F, 0x0F);
  sink.bytes.clear();
  kit.console("\x1b");  // an ESC byte is a CP437 glyph, never an escape
  EXPECT_EQ(std::string::npos, sink.bytes.find("\x1b\x1b"));
  EXPECT_NE(std::string::npos, sink.bytes.find("\xe2\x86\x90"));  // ← for 0x1B
  sink.bytes.clear();
  kit.console(std::string(25, '\n'));  // from row 1 down past the bottom
  // The terminal is asked to scroll by line feeds at its bottom row; the
  // moved cells are not drawn again.
  // (ESC[25H: row 25, first column, in its shortest form.)
  EXPECT_NE(std::string::npos, sink.bytes.find("\x1b[25H\n"));
  EXPECT_EQ(std::string::npos, sink.bytes.find("\xe2\x94\x8c"));  // ┌ not redrawn
}

}  // namespace
