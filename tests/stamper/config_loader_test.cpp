/*
 * Checks that config text, parsed and then completed for a node, yields the expected settings:
 * which fields are trimmed, and when the node number is added to the caller-log path.
 */
#include "stamper/config_loader.hpp"

#include <gtest/gtest.h>

#include "tests/support/table.hpp"

namespace {

using testsupport::for_each_row;

config::Settings loaded(const std::string& file_text, const std::string& node) {
  config::Settings s = config::parse(file_text);
  stamper::complete_settings(s, node);
  return s;
}

std::string fifteen(const std::string& mnq, const std::string& cl = "C:\\PCB\\MAIN\\CALLER") {
  return "BBS \t\nLM\n C:\\LOGO.TXT \nF:\\TEMP\n" + cl + "\n" + mnq +
         "\nY\nyes\nN\n\nDirect\n\nC:\\AD.TXT\nC:\\GIF.EXT\nhandshake SPEED  \n";
}

TEST(ConfigLoader, TrimsAllButDsziAndKeepsLeadingBlanks) {
  const config::Settings s = loaded(fifteen("N"), "1");
  EXPECT_EQ(s.bbs, "BBS");
  EXPECT_EQ(s.lg, " C:\\LOGO.TXT");
  EXPECT_EQ(s.ad, "");
  EXPECT_EQ(s.dszi, "handshake SPEED  \n");
}

TEST(ConfigLoader, MultinodeRuleAppendsTheNodeNumber) {
  struct Case {
    // Only "N", "n" and "NO" leave the path as it is; "Y", empty, "NN" and "NONE" add the node, so
    // "Y" with node 12 gives CALLER12.
    std::string mnq, node, cl;
  } cases[] = {
      {"N", "3", "C:\\PCB\\MAIN\\CALLER"},       {"n", "3", "C:\\PCB\\MAIN\\CALLER"},
      {"NO", "3", "C:\\PCB\\MAIN\\CALLER"},      {"Y", "12", "C:\\PCB\\MAIN\\CALLER12"},
      {"", "2", "C:\\PCB\\MAIN\\CALLER2"},       {"NN", "2", "C:\\PCB\\MAIN\\CALLER2"},
      {"NONE", "10", "C:\\PCB\\MAIN\\CALLER10"},
  };
  for_each_row(cases, [&](const auto& c) {
    EXPECT_EQ(loaded(fifteen(c.mnq), c.node).cl, c.cl) << "mnq [" << c.mnq << "] node " << c.node;
  });
  // "@" anywhere stays, node number or not.
  EXPECT_EQ(loaded(fifteen("Y", "@"), "4").cl, "@4");
}

}  // namespace
