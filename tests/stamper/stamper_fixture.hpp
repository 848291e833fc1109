#pragma once
// A node for calling the stamper's stages directly: drives C: (the BBS's
// logo and advertisement), L: (the CD-ROM) and F: (the TEMP drive) mapped
// to fresh folders, the current directory moved into the node folder (so
// PINWEX.LST lands there), a Run whose commands go through a recording
// runner, and the status words and labels the screen was handed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/host_path.hpp"
#include "stamper/run.hpp"
#include "stamper/status_screen.hpp"
#include "tests/support/node.hpp"
#include "tests/support/recording_runner.hpp"

namespace testsupport {

// What w1out and w2out were handed, in order: "w1", "l5", ...
inline std::vector<std::string> screen_codes;

class StamperNode : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"DOSDRIVE_C", "DOSDRIVE_L", "DOSDRIVE_F", "COMSPEC", "PATH"}) {
      const char* v = std::getenv(name);
      saved_env_.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
    }
    c_ = root_ / "C";
    l_ = root_ / "L";
    f_ = root_ / "F";
    home_ = root_ / "node";
    for (const std::string& d : {c_ + "/PCB", l_ + "/CDROM", f_ + "/TEMP1", home_}) make_dirs(d);
    ::setenv("DOSDRIVE_C", c_.c_str(), 1);
    ::setenv("DOSDRIVE_L", l_.c_str(), 1);
    ::setenv("DOSDRIVE_F", f_.c_str(), 1);
    ::unsetenv("COMSPEC");
    dos::reload_drive_map();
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
    stamper::status_probe = [](char kind, int code) {
      screen_codes.push_back(std::string(1, kind) + std::to_string(code));
    };
  }

  void TearDown() override {
    stamper::status_probe = nullptr;
    if (::chdir(saved_cwd_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << saved_cwd_;
    for (const auto& [name, value] : saved_env_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
    dos::reload_drive_map();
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

  static inline const std::string logo_text = "Downloaded from Test BBS\r\n555-0100\r\n";
  static inline const std::string ad_text = "Test BBS advertisement\r\n";

  TempDir root_;
  std::string c_, l_, f_, home_;
  stamper::Run run_;
  RecordingRunner runner_;

 private:
  std::string saved_cwd_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

// Runs a command line (argv[0] found on PATH) and returns its standard output.
inline Result tool(std::vector<std::string> argv, const std::string& cwd = {}) {
  Process p;
  p.argv = std::move(argv);
  if (p.argv[0].find('/') == std::string::npos) p.argv[0] = "/usr/bin/" + p.argv[0];
  p.cwd = cwd;
  return run(p);
}

}  // namespace testsupport
