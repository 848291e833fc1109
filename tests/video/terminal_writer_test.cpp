// What the kit sends to the terminal: only cells it drew, colours in ANSI
// order, CP437 as UTF-8, one write per operation (DIRECT) or per
// character (BIOS).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "bench/full_redraw.hpp"
#include "platform/video/attribute_escape.hpp"
#include "platform/video/cp437.hpp"
#include "tests/support/table.hpp"
#include "tests/video/kit_fixture.hpp"

namespace {

using testsupport::for_each_row;
using video::Kit;
using video::KitOptions;
using videotest::CountingSink;

// A terminal that understands exactly what the writer may send (cursor
// positioning, moves along a row and to a next line, SGR, UTF-8 text) and fails on
// anything else, so that tests can compare the picture it ends with
// against the screen's cells.
struct ModelTerminal {
  struct Shown {
    std::string glyph;
    int fg = 39, bg = 49;  // SGR colour codes; 39/49 the terminal's own
    bool bold = false, reverse = false, blink = false;
    bool drawn = false;
  };
  std::vector<std::vector<Shown>> cells =
      std::vector<std::vector<Shown>>(25, std::vector<Shown>(80));
  int row = 0, col = 0;
  Shown pen;
  std::vector<std::pair<int, int>> moves;  // where each cursor move landed
  std::string error;

  void feed(const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size() && error.empty()) {
      const unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (c == 0x1b) {
        if (i + 1 >= bytes.size() || bytes[i + 1] != '[') return fail("lone ESC", i);
        std::size_t j = i + 2;
        std::vector<int> params;
        std::string num;
        while (j < bytes.size() &&
               (std::isdigit(static_cast<unsigned char>(bytes[j])) || bytes[j] == ';')) {
          if (bytes[j] == ';') {
            params.push_back(num.empty() ? -1 : std::stoi(num));
            num.clear();
          } else {
            num += bytes[j];
          }
          ++j;
        }
        params.push_back(num.empty() ? -1 : std::stoi(num));
        if (j >= bytes.size()) return fail("cut sequence", i);
        const auto arg = [&](std::size_t k, int dflt) {
          return k < params.size() && params[k] > 0 ? params[k] : dflt;
        };
        switch (bytes[j]) {
          case 'H':
            row = arg(0, 1) - 1;
            col = arg(1, 1) - 1;
            moves.emplace_back(row, col);
            break;
          case 'C':
            col = std::min(79, col + arg(0, 1));
            moves.emplace_back(row, col);
            break;
          case 'E':
            row = std::min(24, row + arg(0, 1));
            col = 0;
            moves.emplace_back(row, col);
            break;
          case 'm':
            for (int p : params) sgr(p < 0 ? 0 : p);
            break;
          default:
            return fail("unexpected sequence", i);
        }
        i = j + 1;
      } else if (c == '\n') {
        row = std::min(24, row + 1);
        ++i;
      } else if (c < 0x20 || c == 0x7f) {
        return fail("control code", i);
      } else {
        const std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        if (col >= 80) {  // pending wrap
          col = 0;
          row = std::min(24, row + 1);
        }
        Shown& cell = cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
        cell = pen;
        cell.glyph = bytes.substr(i, n);
        cell.drawn = true;
        ++col;
        i += n;
      }
    }
  }
  void sgr(int p) {
    if (p == 0)
      pen = Shown{};
    else if (p == 1)
      pen.bold = true;
    else if (p == 22)
      pen.bold = false;
    else if (p == 7)
      pen.reverse = true;
    else if (p == 27)
      pen.reverse = false;
    else if (p == 5)
      pen.blink = true;
    else if (p == 25)
      pen.blink = false;
    else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97))
      pen.fg = p;
    else if (p >= 40 && p <= 47)
      pen.bg = p;
    else
      error = "unexpected SGR " + std::to_string(p);
  }
  void fail(const char* what, std::size_t at) {
    error = std::string(what) + " at byte " + std::to_string(at);
  }

  // What a DOS attribute must look like on this terminal.
  static Shown expected(std::uint8_t attr, bool mono) {
    static const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    Shown s;
    if (mono) {
      s.bold = attr & 0x08;
      s.reverse = (attr & 0x70) != 0;
    } else {
      s.fg = ((attr & 0x08) ? 90 : 30) + ansi[attr & 7];
      s.bg = 40 + ansi[(attr >> 4) & 7];
    }
    s.blink = attr & 0x80;
    return s;
  }
};

// Every cell the screen holds is on the model terminal as the screen has
// it: glyph and colours; untouched cells were never drawn.
void expect_same_picture(const video::Screen& screen, const ModelTerminal& t, bool mono,
                         const std::string& what) {
  ASSERT_TRUE(t.error.empty()) << what << ": " << t.error;
  for (int r = 0; r < screen.rows(); ++r) {
    for (int c = 0; c < video::Screen::cols; ++c) {
      const auto& shown = t.cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
      const video::CellState state = screen.state(r, c);
      const std::string where = what + " at " + std::to_string(r) + "," + std::to_string(c);
      if (state == video::CellState::untouched) {
        EXPECT_FALSE(shown.drawn) << where;
        continue;
      }
      ASSERT_TRUE(shown.drawn) << where;
      if (state == video::CellState::erased) {
        EXPECT_EQ(shown.glyph, " ") << where;
        EXPECT_EQ(shown.fg, 39) << where;
        EXPECT_EQ(shown.bg, 49) << where;
        continue;
      }
      const video::Cell cell = screen.at(r, c);
      const auto want = ModelTerminal::expected(cell.attr, mono);
      EXPECT_EQ(shown.glyph, std::string(video::cp437::to_utf8(cell.ch))) << where;
      EXPECT_EQ(shown.fg, want.fg) << where;
      EXPECT_EQ(shown.bg, want.bg) << where;
      EXPECT_EQ(shown.bold, want.bold) << where;
      EXPECT_EQ(shown.reverse, want.reverse) << where;
      EXPECT_EQ(shown.blink, want.blink) << where;
    }
  }
}

TEST(TerminalWriter, DosColoursBecomeAnsiColours) {
  struct Case {
    int attr;
    const char* colour;
    const char* mono;
  };
  static const Case cases[] = {
      {0x0F, "\x1b[0;97;40m", "\x1b[0;1m"},   {0x4F, "\x1b[0;97;41m", "\x1b[0;1;7m"},
      {0x09, "\x1b[0;94;40m", "\x1b[0;1m"},   {0x1F, "\x1b[0;97;44m", "\x1b[0;1;7m"},
      {0x0E, "\x1b[0;93;40m", "\x1b[0;1m"},   {0x71, "\x1b[0;34;47m", "\x1b[0;7m"},
      {0x0A, "\x1b[0;92;40m", "\x1b[0;1m"},   {0x0C, "\x1b[0;91;40m", "\x1b[0;1m"},
      {0x1E, "\x1b[0;93;44m", "\x1b[0;1;7m"}, {0x14, "\x1b[0;31;44m", "\x1b[0;7m"},
      {0x15, "\x1b[0;35;44m", "\x1b[0;7m"},   {0x63, "\x1b[0;36;43m", "\x1b[0;7m"},
  };
  for_each_row(cases, [&](const Case& c) {
    const auto attr = static_cast<std::uint8_t>(c.attr);
    EXPECT_EQ(c.colour, video::attribute_escape(attr, false)) << std::hex << c.attr;
    EXPECT_EQ(c.mono, video::attribute_escape(attr, true)) << std::hex << c.attr;
  });
}

TEST(TerminalWriter, Cp437BecomesUtf8WithoutControlCodes) {
  EXPECT_EQ("\xe2\x95\x92", video::cp437::to_utf8(0xD5));  // ╒
  EXPECT_EQ("\xe2\x94\x82", video::cp437::to_utf8(0xB3));  // │
  EXPECT_EQ("\xc3\xa9", video::cp437::to_utf8(0x82));      // é
  EXPECT_EQ("A", video::cp437::to_utf8('A'));
  for (int b = 0; b < 256; ++b) {
    const std::string_view u = video::cp437::to_utf8(static_cast<std::uint8_t>(b));
    ASSERT_FALSE(u.empty());
    if (u.size() == 1) {
      EXPECT_TRUE(u[0] >= 0x20 && u[0] < 0x7F) << b;
    }
  }
  // Text for the screen: UTF-8 back to CP437, other bytes as they are.
  EXPECT_EQ("caf\x82.txt", video::cp437::from_text("caf\xc3\xa9.txt"));
  EXPECT_EQ("a?b", video::cp437::from_text("a\xe2\x82\xacz").substr(0, 2) + "b");
  EXPECT_EQ("\xD5", video::cp437::from_text("\xD5"));
}

TEST(TerminalWriter, OnlyDrawnCellsAreSent) {
  CountingSink sink;
  Kit kit(KitOptions{.sink = &sink});
  kit.wopen(12, 30, 23, 78, 3, 0x0F, 0x0F);
  // Every cursor move lands inside the window; nothing else is ever drawn,
  // and the screen is never cleared.
  EXPECT_EQ(std::string::npos, sink.bytes.find("\x1b[2J"));
  EXPECT_EQ(std::string::npos, sink.bytes.find("\x1b[K"));
  ModelTerminal t;
  t.feed(sink.bytes);
  ASSERT_TRUE(t.error.empty()) << t.error;
  ASSERT_FALSE(t.moves.empty());
  for (const auto& [row, col] : t.moves) {
    EXPECT_TRUE(row >= 12 && row <= 23 && col >= 30 && col <= 78) << row << "," << col;
  }
  // Drawing the same again sends no cell.
  sink.bytes.clear();
  kit.wgotoxy(0, 0);
  kit.wprintf(" ");
  EXPECT_EQ(std::string::npos, sink.bytes.find(' '));
}

TEST(TerminalWriter, DirectWritesOncePerOperationBiosOncePerCharacter) {
  CountingSink direct_sink, bios_sink;
  Kit direct(KitOptions{.sink = &direct_sink});
  Kit bios(KitOptions{.sink = &bios_sink});
  direct.setvparam(video::output_direct);
  bios.setvparam(video::output_bios);
  for (Kit* k : {&direct, &bios}) k->wopen(12, 30, 23, 78, 3, 0x0F, 0x0F);
  direct_sink.writes = bios_sink.writes = 0;
  for (Kit* k : {&direct, &bios}) k->wprintf("Not on MATCHED Drive");
  EXPECT_EQ(1, direct_sink.writes);
  // One write per character drawn (17: the two blanks are already there).
  EXPECT_GE(bios_sink.writes, 17);
  // Same cells on both screens.
  for (int c = 31; c < 78; ++c) EXPECT_EQ(direct.screen().at(13, c), bios.screen().at(13, c));
}

TEST(TerminalWriter, AttributeChangesSendOnlyWhatDiffers) {
  struct Case {
    bool mono;
    int from, to;
    const char* change;
  };
  static const Case cases[] = {
      {false, 0x0F, 0x0E, "\x1b[93m"},     // foreground only
      {false, 0x0E, 0x1E, "\x1b[44m"},     // background only
      {false, 0x0F, 0x07, "\x1b[37m"},     // intensity is part of the foreground
      {false, 0x07, 0x1E, "\x1b[93;44m"},  // both
      {false, 0x0F, 0x8F, "\x1b[5m"},      // blink on
      {false, 0x8F, 0x0F, "\x1b[25m"},     // and off
      {false, 0x1F, 0x1F, ""},
      {true, 0x0F, 0x0E, ""},  // the same on a monochrome display
      {true, 0x0F, 0x07, "\x1b[22m"},
      {true, 0x07, 0x70, "\x1b[7m"},
      {true, 0x70, 0x0F, "\x1b[1;27m"},
      {true, 0x1F, 0x4F, ""},
  };
  for_each_row(cases, [&](const Case& c) {
    EXPECT_EQ(video::attribute_change_escape(static_cast<std::uint8_t>(c.from),
                                             static_cast<std::uint8_t>(c.to), c.mono),
              c.change)
        << (c.mono ? "mono " : "colour ") << c.from << " -> " << c.to;
  });
}

// The exact bytes of a few renders: the shortest absolute move between
// renders, relative moves inside one, attribute changes by difference.
TEST(TerminalWriter, RendersSendTheShortestMovesAndChanges) {
  video::Screen screen;
  video::TerminalWriter w(false);
  CountingSink sink;
  const auto render = [&] {
    sink.bytes.clear();
    w.render(screen);
    w.flush(sink);
    return sink.bytes;
  };
  screen.put(0, 0, {'A', 0x0F});
  screen.put(0, 1, {'B', 0x0E});
  EXPECT_EQ(render(), "\x1b[H\x1b[0;97;40mA\x1b[93mB");
  screen.put(2, 0, {'C', 0x1E});
  EXPECT_EQ(render(), "\x1b[3H\x1b[44mC");
  // Untouched cells inside one render are stepped over; the next row's
  // first column is a next-line move.
  screen.put(2, 5, {'D', 0x1E});
  screen.put(2, 9, {'E', 0x1E});
  screen.put(3, 0, {'F', 0x1E});
  EXPECT_EQ(render(), "\x1b[3;6HD\x1b[3CE\x1b[EF");
  // Where the cursor already stands nothing is sent; the reset once.
  sink.bytes.clear();
  w.place_cursor({3, 1});
  w.reset_attribute();
  w.reset_attribute();
  w.flush(sink);
  EXPECT_EQ(sink.bytes, "\x1b[0m");
  // After the last column the cursor is placed anew, absolutely.
  screen.put(4, 79, {'G', 0x07});
  screen.put(5, 0, {'H', 0x07});
  EXPECT_EQ(render(), "\x1b[5;80H\x1b[0;37;40mG\x1b[6HH");
}

// Whatever is drawn, in either output mode and on either kind of display,
// the terminal ends with the screen's picture.
TEST(TerminalWriter, TheTerminalShowsWhatTheScreenHolds) {
  struct Script {
    const char* name;
    void (*draw)(Kit&);
  };
  static const Script scripts[] = {
      {"window, title and text in several colours",
       [](Kit& k) {
         k.wopen(2, 10, 12, 60, 1, 0x1F, 0x1E);
         k.wtitle(" Status ", 2, 0x4F);
         k.wtextattr(0x1E);
         k.wprintf("Working...\n");
         k.wtextattr(0x9A);
         k.wprintf("Blinking\n");
         k.wtextattr(0x0F);
         k.wprintf("caf\x82 \xDB\xB0\xB1 done");
       }},
      {"text rewritten with one character changed",
       [](Kit& k) {
         k.wopen(5, 0, 9, 79, 0, 0x07, 0x07);
         k.wprintf("FILE0001.ZIP    Processed");
         k.wgotoxy(0, 0);
         k.wprintf("FILE0002.ZIP    Processed");
         k.wgotoxy(1, 3);
         k.wtextattr(0x0C);
         k.wprintf("x");
         k.wclreol();
       }},
      {"lines and a cleared window",
       [](Kit& k) {
         k.wopen(0, 0, 24, 79, 3, 0x0F, 0x17);
         k.whline(3, 0, 40, 0, 0x0E);
         k.wcclear(0x20);
         k.wprintf("after the clear");
       }},
      {"borders that blink or are reversed around plain interiors",
       [](Kit& k) {
         k.wopen(14, 0, 20, 40, 0, 0x9F, 0x1E);
         k.wprintf("inside a blinking border");
         k.wopen(16, 45, 22, 79, 1, 0x70, 0x0F);
         k.wprintf("inside a reversed border");
       }},
      {"a window closed over cells never drawn",
       [](Kit& k) {
         k.wopen(3, 3, 8, 30, 0, 0x0F, 0x0F);
         k.wprintf("temporary");
         k.wopen(6, 20, 12, 50, 2, 0x4E, 0x4F);
         k.wprintf("on top");
         k.wclose();
         k.wclose();
       }},
  };
  enum class Output { direct, bios, full_redraw };
  for (const bool mono : {false, true}) {
    // The screen benchmark's full redraw steps over the cells never drawn
    // within each row.
    for (const Output output : {Output::direct, Output::bios, Output::full_redraw}) {
      for (const Script& script : scripts) {
        CountingSink sink;
        bench::FullRedrawSink redrawn(sink, mono);
        Kit kit(KitOptions{
            .monochrome = mono,
            .sink = output == Output::full_redraw ? static_cast<video::Sink*>(&redrawn) : &sink});
        redrawn.redraw(kit.screen());
        kit.setvparam(output == Output::bios ? video::output_bios : video::output_direct);
        script.draw(kit);
        ModelTerminal t;
        t.feed(sink.bytes);
        expect_same_picture(kit.screen(), t, mono,
                            std::string(script.name) + (mono ? " (mono" : " (colour") +
                                (output == Output::bios          ? ", BIOS)"
                                 : output == Output::full_redraw ? ", full redraw)"
                                                                 : ", DIRECT)"));
      }
    }
  }
}

}  // namespace
