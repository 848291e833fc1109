/*
 * Creates the three drive folders and the sysop's files for a stamping run, and reads back the
 * list pinwex wrote under either case of its name.
 */
#include "tests/support/stamping_node.hpp"

namespace testsupport {

int count(const std::string& text, const std::string& word) {
  int n = 0;
  // Searching again from at + 1 counts overlaps: "aa" is found twice in "aaa", at 0 and at 1.
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

void StampingNode::lay_out(const std::string& cd, const std::string& logo, const std::string& ad,
                           const std::string& caller_log) {
  c_ = node_.drive('C');
  l_ = node_.drive('L');
  f_ = node_.drive('F');
  make_dirs(c_ + "/PCB");
  make_dirs(l_ + "/" + cd);
  make_dirs(f_ + "/TEMP1");
  write_file(c_ + "/PCB/LOGO.TXT", logo);
  write_file(c_ + "/PCB/AD.TXT", ad);
  write_file(c_ + "/PCB/" + caller_log, "");
  node_.graphics_flag('N');
}

std::vector<std::string> StampingNode::listed() const {
  std::vector<std::string> out;
  std::string bytes;
  if (file_exists(node_.home() + "/pinwex.lst")) {
    bytes = node_.read("pinwex.lst");
  } else if (file_exists(node_.home() + "/PINWEX.LST")) {
    bytes = node_.read("PINWEX.LST");
  }
  // Entries end in CR LF, and each step skips those two bytes; a last line without CR LF is not
  // returned.
  for (std::size_t at = 0, end; at < bytes.size(); at = end + 2) {
    end = bytes.find("\r\n", at);
    if (end == std::string::npos) break;
    out.push_back(bytes.substr(at, end - at));
  }
  return out;
}

}  // namespace testsupport
