#pragma once
// A node for calling the stamper's stages directly: drives C: (the BBS's
// logo and advertisement), L: (the CD-ROM) and F: (the TEMP drive) mapped
// to fresh folders, the current directory moved into the node folder (so
// PINWEX.LST lands there), a node whose commands go through a recording
// runner, and the status words and labels the screen was handed: "w0"
// as the route's progress, the others from the outcome the route
// returned, which the node's reporter then shows and lists.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/host_path.hpp"
#include "stamper/listed_file.hpp"
#include "stamper/node.hpp"
#include "stamper/outcome.hpp"
#include "stamper/progress.hpp"
#include "tests/support/drive_map.hpp"
#include "tests/support/node.hpp"
#include "tests/support/recording_runner.hpp"
#include "tests/support/scoped_env.hpp"

namespace testsupport {

// What w1out and w2out were handed, in order: "w1", "l5", ...
inline std::vector<std::string> screen_codes;

// The route's progress, passed on to the node's reporter; "Working..."
// is recorded as "w0".
class RecordingProgress final : public stamper::Progress {
 public:
  explicit RecordingProgress(stamper::Progress& next) : next_(next) {}
  void perform(stamper::Step step) override {
    steps.push_back(step);
    next_.perform(step);
  }
  void file_name(const std::string& fname) override { next_.file_name(fname); }
  void working() override {
    screen_codes.push_back("w0");
    next_.working();
  }
  void file_line(const std::string& fname) override {
    file_lines.push_back(fname);
    next_.file_line(fname);
  }
  std::vector<stamper::Step> steps;
  std::vector<std::string> file_lines;

 private:
  stamper::Progress& next_;
};

class StamperNode : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string& d : {c_ + "/PCB", l_ + "/CDROM", f_ + "/TEMP1", home_}) make_dirs(d);
    char cwd[4096];
    saved_cwd_ = ::getcwd(cwd, sizeof cwd) ? cwd : "/";
    if (::chdir(home_.c_str()) != 0) FAIL() << "cannot enter " << home_;

    write_file(c_ + "/PCB/LOGO.TXT", logo_text);
    write_file(c_ + "/PCB/AD.TXT", ad_text);
    run_.mn = "1";
    run_.ansiyn = "N";
    run_.cfg.bbs = "Test BBS";
    run_.cfg.md = "L";
    run_.cfg.lg = "C:\\PCB\\LOGO.TXT";
    run_.cfg.td = "F:\\TEMP";
    run_.cfg.ap = "C:\\PCB\\AD.TXT";
    run_.cfg.as = run_.cfg.gs = run_.cfg.zs = run_.cfg.ad = "Y";
    run_.cfg.cc = "N";
    run_.runner = &runner_;
    screen_codes.clear();
  }

  void TearDown() override {
    if (::chdir(saved_cwd_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << saved_cwd_;
  }

  // PINWEX.LST as lines without their CR LF.
  std::vector<std::string> listed() const {
    std::vector<std::string> out;
    const std::string bytes = read_file(home_ + "/pinwex.lst");
    std::size_t at = 0;
    while (at < bytes.size()) {
      const std::size_t end = bytes.find("\r\n", at);
      if (end == std::string::npos) {
        out.push_back(bytes.substr(at));
        break;
      }
      out.push_back(bytes.substr(at, end - at));
      at = end + 2;
    }
    return out;
  }

  // The settings as they now stand, interpreted as loading them does, and
  // the progress a route is handed.
  stamper::Progress& progress() {
    run_.opts = stamper::interpret(run_.cfg);
    return progress_;
  }

  // The entry the run builds for list line `line`, under the settings as
  // they now stand.
  stamper::ListedFile entry(const std::string& line) {
    run_.opts = stamper::interpret(run_.cfg);
    return stamper::listed_file(run_, line);
  }

  // What the node does with a route's end: its word and label are
  // recorded, then the reporter shows them and lists the path.
  stamper::Outcome report(stamper::Outcome outcome) {
    if (outcome.word) screen_codes.push_back("w" + std::to_string(*outcome.word));
    if (outcome.label) screen_codes.push_back("l" + std::to_string(*outcome.label));
    node_.reporter.report(outcome);
    return outcome;
  }

  static inline const std::string logo_text = "Downloaded from Test BBS\r\n555-0100\r\n";
  static inline const std::string ad_text = "Test BBS advertisement\r\n";

  TempDir root_;
  std::string c_ = root_ / "C", l_ = root_ / "L", f_ = root_ / "F", home_ = root_ / "node";
  stamper::Node node_;
  stamper::Run& run_ = node_.run;
  RecordingProgress progress_{node_.reporter};
  RecordingRunner runner_;

 private:
  std::string saved_cwd_;
  // Put back at the end: the drives, and what tests change (PATH).
  const MappedDrives drives_{{'C', c_}, {'L', l_}, {'F', f_}};
  const ScopedEnv comspec_{"COMSPEC", nullptr};
  const ScopedEnv path_{"PATH"};
};

}  // namespace testsupport
