// What pwxsetup asks of the keys beyond the fields: one key of any kind
// for its closing prompt, a node count line of its own length, and
// whether a field was ended by the keys running out.
#include <gtest/gtest.h>

#include "tests/support/scripted_keys.hpp"
#include "tests/support/table.hpp"
#include "tests/video/kit_fixture.hpp"

namespace {

using testsupport::for_each_row;
using testsupport::ScriptedKeys;
using video::Key;
using video::KeyKind;
using video::Kit;
using video::KitOptions;
using videotest::chars;

TEST(WaitKey, AnyOneKeyEndsTheWaitAndOnlyOne) {
  const struct {
    const char* name;
    std::string typed;
  } cases[] = {
      {"a letter", "q"},          {"Enter", "\r"},
      {"a lone Esc", "\x1b"},     {"a function key", "\x1bOR"},
      {"a cursor key", "\x1b[A"}, {"a control key", "\x01"},
  };
  for_each_row(cases, [&](const auto& c) {
    ScriptedKeys keys;
    keys.type(c.typed);
    keys.type("Z\r");  // what follows is left for the next field
    Kit kit(KitOptions{.keys = &keys});
    kit.wopen(20, 5, 24, 77, 1, 0x04, 0x03);
    EXPECT_EQ(0, kit.wait_key()) << c.name;
    EXPECT_FALSE(kit.input_ended()) << c.name;
    std::string answer;
    kit.wgetns(answer, 5);
    EXPECT_EQ("Z", answer) << c.name;
  });
}

TEST(NumberField, LineHeldToTheGivenLength) {
  ScriptedKeys keys;
  keys.type("12345\r");
  Kit kit(KitOptions{.keys = &keys});
  kit.wopen(13, 7, 19, 74, 3, 0x02, 0x0F);
  kit.wgotoxy(0, 26);
  int n = 0;
  ASSERT_TRUE(kit.wscanf(n, 3));
  EXPECT_EQ(123, n);
  EXPECT_EQ("123 ", chars(kit.screen(), 14, 34, 4));
}

TEST(InputEnded, OnlyWhenTheKeysRanOutInsideAField) {
  {
    ScriptedKeys keys;
    keys.type("AB\r");
    Kit kit(KitOptions{.keys = &keys});
    kit.wopen(4, 11, 12, 70, 2, 0x0E, 0x0F);
    std::string answer;
    kit.wgetns(answer, 20);
    EXPECT_FALSE(kit.input_ended()) << "Enter was the last key";
    kit.wgetns(answer, 20);
    EXPECT_TRUE(kit.input_ended()) << "the next field found no keys";
  }
  {
    ScriptedKeys keys;
    keys.type("7");
    Kit kit(KitOptions{.keys = &keys});
    kit.wopen(13, 7, 19, 74, 3, 0x02, 0x0F);
    int n = 0;
    EXPECT_TRUE(kit.wscanf(n, 3));
    EXPECT_TRUE(kit.input_ended()) << "the line was never ended";
  }
  {
    Kit kit(KitOptions{});  // no keys at all
    EXPECT_TRUE(kit.input_ended());
  }
}

}  // namespace
