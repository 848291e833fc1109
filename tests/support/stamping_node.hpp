#pragma once
// A node laid out for stamping runs of the built pinwex, as a fixture:
// the hard disk C: with the sysop's files in C:\PCB, the CD-ROM L:, the
// TEMP drive F: with TEMP1. And the Debian tools that read the results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/node.hpp"

namespace testsupport {

// How often `word` stands in `text`, overlaps counted.
int count(const std::string& text, const std::string& word);

class StampingNode : public ::testing::Test {
 protected:
  // The three drives; C:\PCB\LOGO.TXT and AD.TXT holding `logo` and `ad`,
  // an empty caller log C:\PCB\<caller_log>, the folder L:\<cd>, F:\TEMP1;
  // PCBOARD.SYS without graphics.
  void lay_out(const std::string& cd, const std::string& logo, const std::string& ad,
               const std::string& caller_log);
  // PINWEX.LST's entries, whichever case pinwex gave its name; none when
  // there is no such file.
  std::vector<std::string> listed() const;

  NodeFolder node_;
  std::string c_, l_, f_;
};

}  // namespace testsupport
