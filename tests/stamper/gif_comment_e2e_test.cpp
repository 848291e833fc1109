// GIF stamping by the built pinwex on a node: drives, configuration, the
// whole route, compared with fgif called directly on the same pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/stamper/gif_pictures.hpp"
#include "tests/stamper/gif_test_bytes.hpp"
#include "tests/support/node.hpp"

namespace {

using namespace testsupport;
using namespace giftest;

// The built pinwex on a node: drives, configuration, the whole route.
class GifNode : public GifPictures {
 protected:
  GifNode() {
    source_ = node_.drive('L');
    temp_ = node_.drive('F') + "/TEMP1";
    make_dirs(temp_);
    make_dirs(node_.drive('C') + "/PCB");
    write_file(node_.root() / "drive_C/PCB/GIFCOM.EXT", gifcom);
    cfg_ = node_.config(NodeFolder::default_lines());
    node_.graphics_flag('N');
  }
  NodeFolder node_;
  std::string source_, temp_, cfg_;
};

TEST_F(GifNode, PinwexStampsEveryPictureOfTheListLikeTheDirectCall) {
  std::string list, expected;
  for (const auto& name : pictures->names) {
    write_file(source_ + "/" + name, pictures->bytes(name));
    list += "L:\\" + name + "\r\n";
    expected += "F:\\TEMP1\\" + name + "\r\n";
  }
  write_file(source_ + "/NOTGIF.GIF", "GIF89a but then plain text follows here.");
  list += "L:\\NOTGIF.GIF\r\n";
  expected += "F:\\TEMP1\\NOTGIF.GIF\r\n";
  node_.list(list);
  const Result r = node_.pinwex({cfg_, "1", "@", "1"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("NOTGIF.GIF is not a complete GIF, sent unchanged\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(node_.read("pinwex.lst"), expected);
  EXPECT_EQ(read_file(temp_ + "/NOTGIF.GIF"), "GIF89a but then plain text follows here.");

  DirectStamp direct;
  for (const auto& name : pictures->names) {
    SCOPED_TRACE(name);
    write_file(direct.temp(name), pictures->bytes(name));
    direct.stamp(name);
    EXPECT_EQ(read_file(temp_ + "/" + name), read_file(direct.temp(name)));
    const Info info = gif_info(temp_ + "/" + name);
    EXPECT_EQ(info.exit_code, 0);
    EXPECT_EQ(info.images, gif_info(pictures->path(name)).images);
    EXPECT_EQ(pixels(temp_ + "/" + name), pixels(pictures->path(name)));
  }
}

TEST_F(GifNode, AWriteThatRunsOutOfSpaceLeavesTheOriginalPicture) {
  // The picture fits under the file-size limit; picture and comment do not.
  const std::string pic = pictures->bytes("SINGLE.GIF");
  const std::string big_comment = giftest::comment(std::string(5000, 'c'));
  write_file(node_.root() / "drive_C/PCB/GIFCOM.EXT", big_comment);
  write_file(source_ + "/PIC.GIF", pic);

  auto run_limited = [&](const std::string& blocks) {
    Process p;
    p.argv = {"/bin/sh",         "-c", "trap '' XFSZ; ulimit -f " + blocks + "; exec \"$0\" \"$@\"",
              program("pinwex"), cfg_, "1",
              "L:\\PIC.GIF",     "1"};
    p.cwd = node_.home();
    p.env = node_.env();
    p.env.erase("COMSPEC");
    p.unset.push_back("COMSPEC");
    return run(p);
  };
  // A limit (in 512-byte blocks) between the picture's size and the stamped size.
  const Result limited = run_limited(std::to_string(pic.size() / 512 + 2));
  EXPECT_EQ(limited.exit_code, 0) << limited.err;
  EXPECT_NE(limited.out.find("Cannot write PIC.GIF, sent unchanged\n"), std::string::npos)
      << limited.out;
  EXPECT_EQ(read_file(temp_ + "/PIC.GIF"), pic);
  EXPECT_EQ(node_.read("pinwex.lst"), "F:\\TEMP1\\PIC.GIF\r\n");

  // The same run with room to spare stamps it.
  std::filesystem::remove(node_.home() + "/pinwex.lst");
  const Result roomy = run_limited("unlimited");
  EXPECT_EQ(roomy.out.find("sent unchanged"), std::string::npos) << roomy.out;
  EXPECT_EQ(read_file(temp_ + "/PIC.GIF").size(), pic.size() - 1 + big_comment.size() + 1);
  EXPECT_EQ(gif_info(temp_ + "/PIC.GIF").err, "");
}

}  // namespace
