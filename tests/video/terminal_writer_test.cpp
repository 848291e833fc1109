// What the kit sends to the terminal: only cells it drew, colours in ANSI
// order, CP437 as UTF-8, one write per operation (DIRECT) or per
// character (BIOS).
#include <gtest/gtest.h>

#include "platform/video/cp437.hpp"
#include "tests/video/kit_fixture.hpp"

namespace {

using video::Kit;
using video::KitOptions;
using videotest::CountingSink;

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
  const video::TerminalWriter colour(false), mono(true);
  for (const Case& c : cases) {
    EXPECT_EQ(c.colour, colour.sgr(static_cast<std::uint8_t>(c.attr))) << std::hex << c.attr;
    EXPECT_EQ(c.mono, mono.sgr(static_cast<std::uint8_t>(c.attr))) << std::hex << c.attr;
  }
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
  std::size_t at = 0;
  while ((at = sink.bytes.find("\x1b[", at)) != std::string::npos) {
    const std::size_t end = sink.bytes.find_first_of("Hm", at);
    if (sink.bytes[end] == 'H') {
      const int row = std::stoi(sink.bytes.substr(at + 2)) - 1;
      const int col = std::stoi(sink.bytes.substr(sink.bytes.find(';', at) + 1)) - 1;
      EXPECT_TRUE(row >= 12 && row <= 23 && col >= 30 && col <= 78) << row << "," << col;
    }
    at = end;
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

}  // namespace
