/*
 * Checks how a Command built from a builtin or program name and its argument and redirection calls
 * renders as a DOS command line through text(), and how split_words breaks a string into words.
 * Rows cover copies, archiver calls with prefixed paths and redirections, a bare builtin, and
 * values that contain blanks or shell characters.
 */
#include "platform/dos/command.hpp"

#include <gtest/gtest.h>

namespace {

using dos::Command;

TEST(Command, TextIsTheDosCommandLine) {
  // Rows are each a built Command and the exact text it must produce; text() joins words with
  // single blanks and adds <input and >output at the end.
  struct Case {
    Command command;
    const char* text;
  } cases[] = {
      {Command::builtin("Copy").path("D:\\GIFS\\SUNSET.GIF").path("F:\\TEMP1").output_to("nul"),
       "Copy D:\\GIFS\\SUNSET.GIF F:\\TEMP1 >nul"},
      {Command::program("pkzip")
           .fixed("-z")
           .path("F:\\TEMP1\\UTIL.ZIP")
           .input_from("C:\\PCB\\LOGO.TXT")
           .output_to("nul"),
       "pkzip -z F:\\TEMP1\\UTIL.ZIP <C:\\PCB\\LOGO.TXT >nul"},
      {Command::program("pkzip")
           .fixed("-a")
           .path("F:\\TEMP1\\UTIL.ZIP")
           .path("C:\\PCB\\AD.TXT")
           .output_to("nul"),
       "pkzip -a F:\\TEMP1\\UTIL.ZIP C:\\PCB\\AD.TXT >nul"},
      {Command::program("arj")
           .fixed("c")
           .path("F:\\TEMP1\\UTIL.ARJ")
           .path("C:\\PCB\\LOGO.TXT", "-z")
           .output_to("nul"),
       "arj c F:\\TEMP1\\UTIL.ARJ -zC:\\PCB\\LOGO.TXT >nul"},
      {Command::program("arj")
           .fixed("a")
           .path("F:\\TEMP1\\UTIL.ARJ")
           .path("C:\\PCB\\AD.TXT")
           .output_to("nul"),
       "arj a F:\\TEMP1\\UTIL.ARJ C:\\PCB\\AD.TXT >nul"},
      {Command::builtin("cls"), "cls"},
      // A value is one word whatever it holds.
      {Command::program("pkzip").fixed("-a").path("F:\\T1\\$(touch X); rm -rf .ZIP").value("a b"),
       "pkzip -a F:\\T1\\$(touch X); rm -rf .ZIP a b"},
  };
  // The last row's text looks like many words, but words() gives 3: -a, the whole path, and the
  // value "a b", because text() is only for display and each argument stays one word.
  for (const auto& c : cases) EXPECT_EQ(c.command.text(), c.text);
  EXPECT_EQ(cases[6].command.words().size(), 3u);
}

TEST(Command, SplitWordsOnBlanksAndTabs) {
  EXPECT_EQ(dos::split_words("handshake both pB4096 estimate 0 2400"),
            (std::vector<std::string>{"handshake", "both", "pB4096", "estimate", "0", "2400"}));
  // Leading, trailing and repeated blanks or tabs produce no empty words.
  EXPECT_EQ(dos::split_words("  a\t b  "), (std::vector<std::string>{"a", "b"}));
  // An empty string yields no words at all.
  EXPECT_TRUE(dos::split_words("").empty());
}

}  // namespace
