// Window geometry, borders, titles, lines, printing and closing, read back
// from the cells of a headless screen.
#include <gtest/gtest.h>

#include "tests/support/table.hpp"
#include "tests/video/kit_fixture.hpp"

namespace {

using testsupport::for_each_row;
using video::Kit;
using video::KitOptions;
using videotest::all_attr;
using videotest::chars;

TEST(WindowBorders, EachStyleDrawsItsCornersLinesAndSides) {
  struct Case {
    int style;
    const char* top;     // corner, line, corner
    const char* side;    // left and right side
    const char* bottom;  // corner, line, corner
  };
  static const Case cases[] = {
      {0, "\xDA\xC4\xBF", "\xB3\xB3", "\xC0\xC4\xD9"},
      {1, "\xC9\xCD\xBB", "\xBA\xBA", "\xC8\xCD\xBC"},
      {2, "\xD6\xC4\xB7", "\xBA\xBA", "\xD3\xC4\xBD"},
      {3, "\xD5\xCD\xB8", "\xB3\xB3", "\xD4\xCD\xBE"},
  };
  for_each_row(cases, [&](const Case& c) {
    Kit kit(KitOptions{});
    ASSERT_NE(0, kit.wopen(12, 30, 23, 78, c.style, 0x0F, 0x1F)) << "style " << c.style;
    const auto& s = kit.screen();
    const std::string top = chars(s, 12, 30, 49), bottom = chars(s, 23, 30, 49);
    EXPECT_EQ(c.top[0], top.front()) << "style " << c.style;
    EXPECT_EQ(std::string(47, c.top[1]), top.substr(1, 47)) << "style " << c.style;
    EXPECT_EQ(c.top[2], top.back()) << "style " << c.style;
    EXPECT_EQ(c.bottom[0], bottom.front()) << "style " << c.style;
    EXPECT_EQ(std::string(47, c.bottom[1]), bottom.substr(1, 47)) << "style " << c.style;
    EXPECT_EQ(c.bottom[2], bottom.back()) << "style " << c.style;
    for (int r = 13; r <= 22; ++r) {
      EXPECT_EQ(c.side[0], static_cast<char>(s.at(r, 30).ch))
          << "style " << c.style << " row " << r;
      EXPECT_EQ(c.side[1], static_cast<char>(s.at(r, 78).ch))
          << "style " << c.style << " row " << r;
      EXPECT_EQ(std::string(47, ' '), chars(s, r, 31, 47));
      EXPECT_TRUE(all_attr(s, r, 31, 47, 0x1F));
    }
    EXPECT_TRUE(all_attr(s, 12, 30, 49, 0x0F));
    EXPECT_TRUE(all_attr(s, 23, 30, 49, 0x0F));
    // Nothing outside the rectangle is drawn; the cursor is at (0, 0).
    EXPECT_EQ(video::CellState::untouched, s.state(11, 30));
    EXPECT_EQ(video::CellState::untouched, s.state(12, 79));
    EXPECT_EQ(video::CellState::untouched, s.state(24, 78));
    EXPECT_EQ((video::Position{13, 31}), s.cursor());
  });
}

TEST(WindowBorders, ImpossibleWindowsAreRefused) {
  Kit kit(KitOptions{});
  EXPECT_EQ(0, kit.wopen(20, 0, 25, 10, 0, 0x0F, 0x07));  // below the last row
  EXPECT_EQ(0, kit.wopen(0, 70, 5, 80, 0, 0x0F, 0x07));   // past column 79
  EXPECT_EQ(0, kit.wopen(0, 0, 1, 10, 0, 0x0F, 0x07));    // no interior
  EXPECT_EQ(0, kit.wopen(0, 0, 5, 10, 4, 0x0F, 0x07));    // no such style
  EXPECT_EQ(0, kit.active());
  // A 50-row screen takes windows further down.
  Kit tall(KitOptions{.rows = 50});
  EXPECT_NE(0, tall.wopen(40, 0, 49, 79, 0, 0x0F, 0x07));
}

TEST(WindowTitles, PositionRulesPlaceTheTitle) {
  struct Case {
    int scol, ecol;  // interior width W = ecol - scol - 1
    const char* title;
    int position;
    int first;          // screen column of the title's first character
    const char* shown;  // what stands there
  };
  static const Case cases[] = {
      // The three titles of the status screen.
      {4, 75, " Compiled 04/10/92 10:58 ", 3, 49, " Compiled 04/10/92 10:58 "},
      {1, 28, "[ Configuration ]", 1, 3, "[ Configuration ]"},
      {30, 78, "[Filename     Status               Processed  ]", 2, 31,
       "[Filename     Status               Processed  ]"},
      // Position 1: two cells in while W - 3 >= L, else right after the corner.
      {0, 11, "abcdefg", 1, 2, "abcdefg"},    // W 10, L 7
      {0, 11, "abcdefgh", 1, 1, "abcdefgh"},  // W 10, L 8
      // Position 2: centred while W - 2 >= L.
      {0, 11, "abcd", 2, 1 + 5 - 2, "abcd"},    // W 10, L 4
      {0, 11, "abcde", 2, 1 + 5 - 2, "abcde"},  // odd length: halves rounded down
      {0, 11, "abcdefghi", 2, 1, "abcdefghi"},  // W 10, L 9
      // Position 3: ends two cells before the right corner while W - L > 2.
      {0, 11, "abcdefg", 3, 11 - 1 - 7, "abcdefg"},  // W 10, L 7
      {0, 11, "abcdefgh", 3, 11 - 8, "abcdefgh"},    // W 10, L 8: right before the corner
      // Longer than W: cut to W, right after the left corner.
      {0, 11, "abcdefghijkl", 3, 1, "abcdefghij"},
      {0, 11, "abcdefghijkl", 2, 1, "abcdefghij"},
  };
  for_each_row(cases, [&](const Case& c) {
    Kit kit(KitOptions{});
    ASSERT_NE(0, kit.wopen(4, c.scol, 9, c.ecol, 3, 0x0F, 0x4F));
    ASSERT_EQ(0, kit.wtitle(c.title, c.position, 0x09));
    const std::string shown = c.shown;
    const int len = static_cast<int>(shown.size());
    EXPECT_EQ(shown, chars(kit.screen(), 4, c.first, len)) << c.title << " at " << c.position;
    EXPECT_TRUE(all_attr(kit.screen(), 4, c.first, len, 0x09)) << c.title;
    // The corners and the border around the title stay.
    EXPECT_EQ(0xD5, kit.screen().at(4, c.scol).ch) << c.title;
    EXPECT_EQ(0xB8, kit.screen().at(4, c.ecol).ch) << c.title;
    if (c.first > c.scol + 1) {
      EXPECT_EQ(0xCD, kit.screen().at(4, c.first - 1).ch) << c.title;
    }
    if (c.first + len < c.ecol) {
      EXPECT_EQ(0xCD, kit.screen().at(4, c.first + len).ch) << c.title;
    }
  });
}

TEST(WindowLines, HorizontalLineJoinsMatchingSidesWithTees) {
  struct Case {
    int window_style, line_style, col, length;
    int left_cell, right_cell;  // the side cells afterwards
    const char* line;           // interior cells 0-9 afterwards
  };
  static const Case cases[] = {
      // The status screen's rule: one cell too long, joined on both sides.
      {3, 0, 0, 11, 0xC3, 0xB4, "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"},
      // Double sides do not match a single line: no joints.
      {1, 0, 0, 10, 0xBA, 0xBA, "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"},
      {2, 2, 0, 10, 0xC7, 0xB6, "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"},
      {1, 1, 0, 10, 0xCC, 0xB9, "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"},
      // A line that reaches only one side joins only that one.
      {3, 0, 3, 20, 0xB3, 0xB4, "   \xC4\xC4\xC4\xC4\xC4\xC4\xC4"},
      {3, 0, 0, 4, 0xC3, 0xB3, "\xC4\xC4\xC4\xC4      "},
  };
  for_each_row(cases, [&](const Case& c) {
    Kit kit(KitOptions{});
    kit.wopen(4, 0, 9, 11, c.window_style, 0x0F, 0x4F);
    ASSERT_EQ(0, kit.whline(2, c.col, c.length, c.line_style, 0x0F));
    const auto& s = kit.screen();
    EXPECT_EQ(c.left_cell, s.at(7, 0).ch) << c.window_style << "/" << c.line_style;
    EXPECT_EQ(c.right_cell, s.at(7, 11).ch) << c.window_style << "/" << c.line_style;
    EXPECT_EQ(std::string(c.line), chars(s, 7, 1, 10)) << c.window_style << "/" << c.line_style;
    // Nothing beyond the window.
    EXPECT_EQ(video::CellState::untouched, s.state(7, 12));
  });
}

TEST(WindowPrinting, WrapLineBreakCarriageReturnAndScroll) {
  Kit kit(KitOptions{});
  kit.wopen(0, 0, 4, 6, 3, 0x0F, 0x1F);  // interior 3 rows x 5 columns
  kit.wtextattr(0x1E);
  kit.wprintf("abcdefg");  // wraps after five
  const auto& s = kit.screen();
  EXPECT_EQ("abcde", chars(s, 1, 1, 5));
  EXPECT_EQ("fg   ", chars(s, 2, 1, 5));
  EXPECT_TRUE(all_attr(s, 1, 1, 5, 0x1E));
  int row = -1, col = -1;
  kit.wreadcur(&row, &col);
  EXPECT_EQ(1, row);
  EXPECT_EQ(2, col);

  kit.wprintf("\rX\nYZ");  // CR back to column 0, LF to the next row
  EXPECT_EQ("Xg   ", chars(s, 2, 1, 5));
  EXPECT_EQ("YZ   ", chars(s, 3, 1, 5));

  kit.wprintf("\n");  // below the last row: the interior scrolls
  EXPECT_EQ("Xg   ", chars(s, 1, 1, 5));
  EXPECT_EQ("YZ   ", chars(s, 2, 1, 5));
  EXPECT_EQ("     ", chars(s, 3, 1, 5));
  EXPECT_TRUE(all_attr(s, 3, 1, 5, 0x1F));  // the new row in the window attribute
  kit.wreadcur(&row, &col);
  EXPECT_EQ(2, row);
  EXPECT_EQ(0, col);

  kit.wprintf("12345");  // the last cell of the last row: wraps and scrolls
  EXPECT_EQ("12345", chars(s, 2, 1, 5));
  EXPECT_EQ("     ", chars(s, 3, 1, 5));
  // Borders are untouched by all of it.
  EXPECT_EQ("\xD5\xCD\xCD\xCD\xCD\xCD\xB8", chars(s, 0, 0, 7));
  EXPECT_EQ("\xD4\xCD\xCD\xCD\xCD\xCD\xBE", chars(s, 4, 0, 7));
  for (int r = 1; r <= 3; ++r) EXPECT_EQ("\xB3", chars(s, r, 6, 1));
}

TEST(WindowPrinting, ClearToEndOfRowUsesTheTextAttributeAndKeepsTheCursor) {
  Kit kit(KitOptions{});
  kit.wopen(4, 4, 9, 75, 3, 0x0F, 0x4F);
  kit.wgotoxy(3, 23);
  kit.wtextattr(0x0A);
  kit.wprintf("Copying ORGINAL path of file to PINWEX.LST");
  kit.wgotoxy(3, 23);
  kit.wclreol();
  kit.wprintf("Reading PCBDSZ.LST File");  // a shorter text replaces a longer one
  const auto& s = kit.screen();
  EXPECT_EQ("Reading PCBDSZ.LST File" + std::string(70 - 23 - 23, ' '), chars(s, 8, 28, 47));
  EXPECT_TRUE(all_attr(s, 8, 28, 47, 0x0A));
  EXPECT_EQ("\xB3", chars(s, 8, 75, 1));
  EXPECT_EQ(0x0F, s.at(8, 75).attr);
  EXPECT_TRUE(all_attr(s, 8, 5, 23, 0x4F));  // before the cursor: untouched
}

TEST(WindowCursor, MovesOutsideTheInteriorAreRefused) {
  Kit kit(KitOptions{});
  kit.wopen(12, 30, 23, 78, 3, 0x0F, 0x0F);
  kit.wgotoxy(2, 5);
  for (auto [row, col] : {std::pair{10, 0}, {0, 47}, {-1, 0}, {0, -1}}) {
    EXPECT_NE(0, kit.wgotoxy(row, col)) << row << "," << col;
  }
  kit.wprintf("here");  // printed at the cursor that stayed
  EXPECT_EQ("here", chars(kit.screen(), 15, 36, 4));
  EXPECT_EQ(0, kit.wgotoxy(9, 46));
}

TEST(WindowClose, RestoresWhatWasBeneathAndActivatesTheNextWindow) {
  Kit kit(KitOptions{});
  const video::WINDOW below = kit.wopen(0, 0, 10, 40, 1, 0x0E, 0x0F);
  kit.wprintf("underneath text");
  const video::Screen before = kit.screen();
  const video::WINDOW above = kit.wopen(2, 5, 14, 60, 3, 0x02, 0x4E);  // half over `below`
  kit.wprintf("on top");
  EXPECT_EQ(above, kit.active());
  ASSERT_EQ(0, kit.wclose());
  const auto& s = kit.screen();
  for (int r = 0; r <= 10; ++r) {
    for (int c = 0; c <= 40; ++c) {
      ASSERT_EQ(before.at(r, c), s.at(r, c)) << r << "," << c;
    }
  }
  // Cells the program had never drawn go back to the terminal's own blank.
  EXPECT_EQ(video::CellState::erased, s.state(12, 50));
  EXPECT_EQ(' ', s.at(12, 50).ch);
  EXPECT_EQ(video::CellState::untouched, s.state(20, 50));
  EXPECT_EQ(below, kit.active());
  EXPECT_EQ((video::Position{1, 16}), s.cursor());  // `below`'s cursor
  kit.wprintf("!");
  EXPECT_EQ("underneath text!", chars(s, 1, 1, 16));
  // Closing the last window leaves none active; closing again is refused.
  EXPECT_EQ(0, kit.wclose());
  EXPECT_EQ(0, kit.active());
  EXPECT_NE(0, kit.wclose());
  EXPECT_NE(0, kit.wactiv(above));
}

TEST(WindowClear, ClearsTheInteriorAndHomesTheCursor) {
  Kit kit(KitOptions{});
  kit.wopen(20, 5, 24, 77, 1, 0x04, 0x03);
  kit.wprintf("help line one\nhelp line two");
  kit.wcclear(0x03);
  const auto& s = kit.screen();
  for (int r = 21; r <= 23; ++r) {
    EXPECT_EQ(std::string(71, ' '), chars(s, r, 6, 71));
    EXPECT_TRUE(all_attr(s, r, 6, 71, 0x03));
  }
  EXPECT_EQ(0xBA, s.at(21, 5).ch);
  EXPECT_EQ((video::Position{21, 6}), s.cursor());
}

TEST(Monochrome, AttributesAreReducedBeforeUse) {
  struct Case {
    int attr, shown;
  };
  static const Case cases[] = {
      {0x0F, 0x0F}, {0x4F, 0x0F}, {0x09, 0x0F}, {0x1F, 0x0F}, {0x0E, 0x0F}, {0x71, 0x70},
      {0x0A, 0x0F}, {0x0C, 0x0F}, {0x1E, 0x0F}, {0x14, 0x07}, {0x15, 0x07}, {0x07, 0x07},
  };
  for_each_row(cases, [&](const Case& c) {
    Kit mono(KitOptions{.monochrome = true});
    mono.wopen(0, 0, 4, 20, 3, c.attr, c.attr);
    mono.wtitle("T", 1, c.attr);
    mono.wtextattr(c.attr);
    mono.wprintf("x");
    const auto& s = mono.screen();
    EXPECT_EQ(c.shown, s.at(0, 0).attr) << std::hex << c.attr;  // border
    EXPECT_EQ(c.shown, s.at(0, 2).attr) << std::hex << c.attr;  // title
    EXPECT_EQ(c.shown, s.at(1, 1).attr) << std::hex << c.attr;  // text
    EXPECT_EQ(c.shown, s.at(2, 1).attr) << std::hex << c.attr;  // fill
    Kit colour(KitOptions{});
    colour.wopen(0, 0, 4, 20, 3, c.attr, c.attr);
    EXPECT_EQ(c.attr, colour.screen().at(0, 0).attr);
  });
}

}  // namespace
