// pwxsetup with its keys piped in, an Esc among them followed at once by
// the next answer's keys: the Esc answers its own question and the keys
// after it answer the next, so no later answer shifts.
#include <unistd.h>

#include <algorithm>
#include <string>

#include "common/config_lines.hpp"
#include "platform/dos/file.hpp"
#include "stamper/config_loader.hpp"
#include "tests/support/node.hpp"

namespace {

using testsupport::TempDir;

TEST(SetupPipedEscape, EscapeFollowedByKeysIsEscapeThenThoseKeys) {
  TempDir root;
  const std::string node = root / "node", drive = root / "f";
  testsupport::make_dirs(node);
  testsupport::make_dirs(drive);
  const std::string keys =
      "\x1b"  // the board's name: escaped, and "LMP" follows at once
      "LMP\r"
      "D:\\UTILS\\COMMENT.TXT\r"
      "D:\\UTILS\\ADFILE.TXT\r"
      "C:\\PCB\\MAIN\\CALLER\r"
      "F:\\NODE\r"
      "D:\\UTILS\\GIFCOM.EXT\r"
      "1\r"
      "\x1bY\r"  // an Esc right before an answer: escaped, then "Y" answers the next
      "n\r"
      "y\r"
      "N\r"
      "bios\r"
      " ";
  testsupport::Process p;
  p.argv = {"/usr/bin/setsid",
            "-w",
            "/usr/bin/timeout",
            "-s",
            "KILL",
            "30",
            testsupport::program("pwxsetup")};
  p.cwd = node;
  p.env["DOSDRIVE_F"] = drive;
  p.unset = {"COMSPEC"};
  p.input = keys;
  const auto r = testsupport::run(p);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

  host::Failure why;
  const auto text = dos::read_text(node + "/PINWEX.CFG", why);
  ASSERT_TRUE(text.has_value()) << why.describe();
  config::Settings cfg = config::parse(*text);
  stamper::complete_settings(cfg, "1");
  const struct {
    std::string config::Settings::*field;
    const char* value;
  } expected[] = {
      {&config::Settings::bbs, ""},
      {&config::Settings::md, "LMP"},
      {&config::Settings::lg, "D:\\UTILS\\COMMENT.TXT"},
      {&config::Settings::ap, "D:\\UTILS\\ADFILE.TXT"},
      {&config::Settings::cl, "C:\\PCB\\MAIN\\CALLER"},
      {&config::Settings::td, "F:\\NODE"},
      {&config::Settings::gc, "D:\\UTILS\\GIFCOM.EXT"},
      {&config::Settings::as, ""},
      {&config::Settings::gs, "Y"},
      {&config::Settings::zs, "n"},
      {&config::Settings::ad, "y"},
      {&config::Settings::cc, "N"},
      {&config::Settings::vm, "bios"},
  };
  for (const auto& e : expected) {
    const auto& line = *std::find_if(config::lines.begin(), config::lines.end(),
                                     [&](const config::LineSpec& l) { return l.field == e.field; });
    EXPECT_EQ(cfg.*e.field, e.value) << "line " << line.number << " " << line.name;
  }
}

}  // namespace
