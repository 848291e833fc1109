// Console messages of a file's route land in the file list, where the
// cursor of the list's window stands, and never over the banner: the
// banner shows the step the route was at when it failed.
#include <string>
#include <vector>

#include "platform/video/kit.hpp"
#include "stamper/file_routing.hpp"
#include "tests/stamper/stamper_fixture.hpp"
#include "tests/support/table.hpp"

namespace {

using testsupport::for_each_row;
using testsupport::write_file;

std::string row_of(const video::Screen& s, int row) {
  std::string out;
  for (int c = 0; c < 80; ++c) out += static_cast<char>(s.at(row, c).ch);
  return out;
}

class RouteConsole : public testsupport::StamperNode {
 protected:
  void SetUp() override {
    StamperNode::SetUp();
    video::use_kit(&kit_);
  }
  void TearDown() override {
    video::use_kit(nullptr);
    StamperNode::TearDown();
  }
  video::Kit kit_{video::KitOptions{.console_on_screen = true}};
};

TEST_F(RouteConsole, FailedRoutesPrintInTheFileListNotOverTheBanner) {
  struct Case {
    const char* what;
    std::string name;
    std::string message;
  } cases[] = {
      {"pkzip fails", "UTIL.ZIP", "Error running pkzip on UTIL.ZIP..Sending it unchanged"},
      {"no GIF comment file", "PIC.GIF", "Cannot open GIFCOM.EXT..Bypassing"},
      {"picture cut short", "CUT.GIF", "CUT.GIF is not a complete GIF, sent unchanged"},
  };
  for_each_row(cases, [&](const Case& c) {
    video::Kit fresh{video::KitOptions{.console_on_screen = true}};
    video::use_kit(&fresh);
    runner_.failing = {"pkzip"};
    run_.cfg.gc = "C:\\PCB\\NONE.EXT";
    write_file(l_ + "/CDROM/UTIL.ZIP", "PK not really an archive");
    write_file(l_ + "/CDROM/PIC.GIF", std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 13));
    write_file(l_ + "/CDROM/CUT.GIF", "GIF89a\x01");
    run_.cfg.cl = "@";
    progress();
    node_.screen.draw(run_.opts);
    std::vector<std::string> banner;
    for (int r = 3; r <= 10; ++r) banner.push_back(row_of(fresh.screen(), r));

    const stamper::ListedFile file = entry("L:\\CDROM\\" + c.name);
    testing::internal::CaptureStdout();
    const stamper::Outcome o = report(stamper::checkext(run_, file, progress()));
    testing::internal::GetCapturedStdout();

    EXPECT_EQ(o.console.substr(0, c.message.size()), c.message);
    for (int r = 3; r <= 10; ++r) {
      const std::string now = row_of(fresh.screen(), r);
      if (r == 8) {
        // The step row: its text changed, its border did not.
        EXPECT_EQ(now.substr(0, 27), banner[5].substr(0, 27));
        EXPECT_EQ(now.substr(75), banner[5].substr(75));
        EXPECT_EQ(now.find(c.message.substr(0, 12)), std::string::npos) << now;
      } else {
        EXPECT_EQ(now, banner[static_cast<std::size_t>(r - 3)]) << "row " << r;
      }
    }
    // The message starts on the file's row, after "Working...".
    EXPECT_NE(row_of(fresh.screen(), 13).find(c.message.substr(0, 12)), std::string::npos)
        << row_of(fresh.screen(), 13);
    video::use_kit(&kit_);
  });
}

}  // namespace
