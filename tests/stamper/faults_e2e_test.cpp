// Faults of the node's world: nothing is lost and the run ends as it should.
#include <gtest/gtest.h>

#include "tests/support/node.hpp"

namespace {

using testsupport::file_exists;
using testsupport::make_dirs;
using testsupport::Node;
using testsupport::read_file;
using testsupport::write_file;

class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    cd_ = node_.drive('L');
    node_.drive('C');
    tmp_ = node_.drive('F');
    make_dirs(tmp_ + "/TEMP1");
    node_.graphics_flag('N');
  }
  // Runs pinwex with the files it writes limited to `kib` KiB, as on a
  // nearly full TEMP drive.
  testsupport::Result pinwex_with_file_limit(int kib, const std::vector<std::string>& args) {
    testsupport::Process p;
    p.argv = {"/bin/sh", "-c", "ulimit -f " + std::to_string(kib * 2) + "; exec \"$0\" \"$@\"",
              testsupport::program("pinwex")};
    p.argv.insert(p.argv.end(), args.begin(), args.end());
    p.cwd = node_.home();
    p.env = node_.env();
    p.env.erase("COMSPEC");
    p.unset.push_back("COMSPEC");
    return testsupport::run(p);
  }
  Node node_;
  std::string cd_, tmp_;
};

TEST_F(Faults, TempDriveFullDuringCopySendsTheOriginal) {
  const std::string big(200 * 1024, 'b');
  write_file(cd_ + "/BIG.TXT", big);
  write_file(cd_ + "/SMALL.TXT", "small");
  auto lines = Node::default_lines();
  lines[10] = "Y";  // copy any format
  node_.config(lines);
  node_.list("L:\\BIG.TXT\r\nL:\\SMALL.TXT\r\n");
  const auto r = pinwex_with_file_limit(64, {"PINWEX.CFG", "1", "@", "3"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(node_.read("pinwex.lst"), "L:\\BIG.TXT\r\nF:\\TEMP1\\SMALL.TXT\r\n");
  EXPECT_NE(r.out.find("Error copying L:\\BIG.TXT to TEMP..Bypassing"), std::string::npos) << r.out;
  // No half copy is left to fill the drive or to be sent by mistake.
  EXPECT_FALSE(file_exists(tmp_ + "/TEMP1/BIG.TXT"));
  EXPECT_EQ(read_file(cd_ + "/BIG.TXT"), big);
  EXPECT_EQ(read_file(tmp_ + "/TEMP1/SMALL.TXT"), "small");
}

}  // namespace
