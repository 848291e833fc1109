// pwxsetup with no terminal, its keys piped into standard input: the file
// it writes read back by pinwex's loader, an Esc followed at once by more
// keys, and a form whose keys run out before the last answer, which must
// leave the old file alone.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "common/config_lines.hpp"
#include "platform/dos/file.hpp"
#include "stamper/config_loader.hpp"
#include "tests/support/node.hpp"
#include "tests/support/table.hpp"

namespace {

using testsupport::for_each_row;
using testsupport::TempDir;

std::string setsid_path() {
  for (const char* p : {"/usr/bin/setsid", "/bin/setsid"}) {
    if (::access(p, X_OK) == 0) return p;
  }
  return "setsid";
}

// Runs pwxsetup in its own session, so it has no controlling terminal
// whatever terminal the tests were started from; killed after 30 s, so a
// form that waits for a key that never comes fails its test.
testsupport::Result run_setup(const std::string& folder, const std::string& drive_f,
                              const std::string& keys) {
  testsupport::Process p;
  p.argv = {setsid_path(),
            "-w",
            "/usr/bin/timeout",
            "-s",
            "KILL",
            "30",
            testsupport::program("pwxsetup")};
  p.cwd = folder;
  p.env["DOSDRIVE_F"] = drive_f;
  p.unset = {"COMSPEC"};
  p.input = keys;
  return testsupport::run(p);
}

// The settings pinwex loads for node `node` from the PINWEX.CFG pwxsetup
// wrote in `folder`; `text` receives the file's text.
config::Settings loaded_settings(const std::string& folder, const std::string& node,
                                 std::string& text) {
  host::Failure why;
  const auto read = dos::read_text(folder + "/PINWEX.CFG", why);
  EXPECT_TRUE(read.has_value()) << why.describe();
  text = read.value_or("");
  config::Settings cfg = config::parse(text);
  stamper::complete_settings(cfg, node);
  return cfg;
}

// One setting as loaded, named by its line in failures.
struct Setting {
  std::string config::Settings::*field;
  const char* value;
};

template <class Settings>
void expect_settings(const config::Settings& cfg, const Settings& expected) {
  for (const Setting& e : expected) {
    const auto& line = *std::find_if(config::lines.begin(), config::lines.end(),
                                     [&](const config::LineSpec& l) { return l.field == e.field; });
    EXPECT_EQ(cfg.*e.field, e.value) << "line " << line.number << " " << line.name;
  }
}

TEST(SetupPiped, WritesWhatPinwexLoadsSettingBySetting) {
  TempDir root;
  const std::string node = root / "node", drive = root / "f";
  testsupport::make_dirs(node);
  testsupport::make_dirs(drive);
  const std::string keys =
      "Piped BBS\r"
      "LMP\r"
      "D:\\UTILS\\COMMENT.TXT\r"
      "D:\\UTILS\\ADFILE.TXT\r"
      "C:\\PCB\\MAIN\\CALLER\r"
      "F:\\NODE\r"
      "D:\\UTILS\\GIFCOM.EXT\r"
      " 2\r"
      "Y\r"
      "n \r"
      "y\r"
      "YN\r"
      "N\r"
      "bios\r"
      " ";  // the key that ends the closing prompt
  const auto r = run_setup(node, drive, keys);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

  std::string text;
  const config::Settings cfg = loaded_settings(node, "2", text);
  const Setting expected[] = {
      {&config::Settings::bbs, "Piped BBS"},
      {&config::Settings::md, "LMP"},
      {&config::Settings::lg, "D:\\UTILS\\COMMENT.TXT"},
      {&config::Settings::td, "F:\\NODE"},
      {&config::Settings::cl, "C:\\PCB\\MAIN\\CALLER2"},  // multinode: node appended
      {&config::Settings::mnq, "Y"},
      {&config::Settings::as, "Y"},
      {&config::Settings::gs, "n"},  // the blank typed after it is trimmed on loading
      {&config::Settings::zs, "y"},
      {&config::Settings::ad, "YN"},
      {&config::Settings::cc, "N"},
      {&config::Settings::vm, "bios"},
      {&config::Settings::ap, "D:\\UTILS\\ADFILE.TXT"},
      {&config::Settings::gc, "D:\\UTILS\\GIFCOM.EXT"},
      {&config::Settings::dszi, "handshake both pB4096 estimate 0 SPEED\n"},
  };
  expect_settings(cfg, expected);
  // The file keeps the blank exactly as typed.
  EXPECT_NE(text.find("\nn \n"), std::string::npos) << text;
  EXPECT_TRUE(std::filesystem::is_directory(drive + "/NODE1"));
  EXPECT_TRUE(std::filesystem::is_directory(drive + "/NODE2"));
  EXPECT_FALSE(std::filesystem::exists(drive + "/NODE3"));
}

TEST(SetupPiped, KeysRunningOutBeforeTheLastAnswerLeaveTheOldFile) {
  const char* cases[] = {
      "",                                             // nothing at all
      "New BBS\rLMP\r",                               // stops at question 3
      "B\rL\r\r\r\rF:\\T\r\r3",                       // inside the node count
      "B\rL\r\r\r\rF:\\T\r\r3\rY\rY\rY\rY\rY\rDIRE",  // inside the last field
  };
  for (const char* keys : cases) {
    SCOPED_TRACE(std::string("keys: ") + keys);
    TempDir root;
    const std::string node = root / "node", drive = root / "f";
    testsupport::make_dirs(node);
    testsupport::make_dirs(drive);
    const std::string old = "Good BBS\r\nLMP\r\n";
    testsupport::write_file(node + "/PINWEX.CFG", old);
    const auto r = run_setup(node, drive, keys);
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_EQ(r.out, " \nKeyboard input ended..PINWEX.CFG not written!");
    EXPECT_EQ(testsupport::read_file(node + "/PINWEX.CFG"), old);
    EXPECT_TRUE(std::filesystem::is_empty(drive));
  }
}

}  // namespace

namespace {

TEST(SetupPiped, EndsWithPinwexsCheckOfTheWrittenFile) {
  TempDir root;
  const std::string node = root / "node", drive = root / "f", c = root / "c";
  testsupport::make_dirs(node);
  testsupport::make_dirs(drive);
  testsupport::make_dirs(c);
  testsupport::write_file(c + "/LOGO.TXT", "Pit\r\n");
  testsupport::write_file(c + "/CALLER", "");
  // Every answer usable but the GIF comment file, which is plain text.
  const std::string keys =
      "Pit\rF\rC:\\LOGO.TXT\rC:\\LOGO.TXT\rC:\\CALLER\rF:\\T\rC:\\LOGO.TXT\r1\rN\rY\rY\rN\rN\r"
      "DIRECT\r ";
  testsupport::Process p;
  p.argv = {setsid_path(), "-w", testsupport::program("pwxsetup")};
  p.cwd = node;
  p.env = {{"DOSDRIVE_F", drive}, {"DOSDRIVE_C", c}};
  p.unset = {"COMSPEC"};
  p.input = keys;
  const auto r = testsupport::run(p);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  // The report pinwex --check gives, after the closing screen.
  testsupport::Process check;
  check.argv = {testsupport::program("pinwex"), "--check", "PINWEX.CFG", "1"};
  check.cwd = node;
  check.env = p.env;
  const auto pinwex = testsupport::run(check);
  EXPECT_EQ(pinwex.exit_code, 1);
  EXPECT_NE(pinwex.out.find("PROBLEM: not a GIF comment extension"), std::string::npos)
      << pinwex.out;
  EXPECT_NE(r.out.find("\n" + pinwex.out), std::string::npos) << r.out << "\n---\n" << pinwex.out;
}

}  // namespace

namespace {

testsupport::Result run_edit(const std::string& folder, const std::string& drive_f,
                             const std::string& keys, const std::string& diagnostics = "") {
  testsupport::Process p;
  p.argv = {setsid_path(), "-w", testsupport::program("pwxsetup"), "--edit"};
  p.cwd = folder;
  p.env["DOSDRIVE_F"] = drive_f;
  if (!diagnostics.empty()) p.env["PINWEX_DIAGNOSTICS"] = diagnostics;
  p.unset = {"COMSPEC"};
  p.input = keys;
  return testsupport::run(p);
}

// Fourteen Enters and the closing key.
const std::string keep_all = std::string(14, '\r') + " ";

TEST(SetupEdit, EnterKeepsEveryAnswerOfTheFileThere) {
  const struct {
    const char* what;
    std::string file;  // PINWEX.CFG before
    int temp_folders;  // F:\NODE1.. made before
    std::string after;
  } cases[] = {
      {"three nodes",
       "Pit\r\nLM\r\nC:\\LOGO\r\nF:\\NODE\r\nC:\\CALLER\r\nY\r\nY\r\nn\r\ny\r\nN\r\nN\r\nbios\r\n"
       "C:\\AD\r\nC:\\GIF\r\nhandshake both pB4096 estimate 0 SPEED\r\n",
       3,
       "Pit\r\nLM\r\nC:\\LOGO\r\nF:\\NODE\r\nC:\\CALLER\r\nY\r\nY\r\nn\r\ny\r\nN\r\nN\r\nbios\r\n"
       "C:\\AD\r\nC:\\GIF\r\nhandshake both pB4096 estimate 0 SPEED\r\n"},
      {"one node, LF lines, trailing blanks and notes after line 15",
       "Pit  \nL\n\nF:\\NODE\nC:\\CALLER\nN\nY\nY\nY\nY\nY\nDIRECT\n\n\nX\nnotes\n", 0,
       "Pit\r\nL\r\n\r\nF:\\NODE\r\nC:\\CALLER\r\nN\r\nY\r\nY\r\nY\r\nY\r\nY\r\nDIRECT\r\n\r\n\r\n"
       "handshake both pB4096 estimate 0 SPEED\r\n"},
  };
  for_each_row(cases, [&](const auto& c) {
    TempDir root;
    const std::string node = root / "node", drive = root / "f";
    testsupport::make_dirs(node);
    for (int i = 1; i <= c.temp_folders; ++i)
      testsupport::make_dirs(drive + "/NODE" + std::to_string(i));
    testsupport::make_dirs(drive);
    testsupport::write_file(node + "/PINWEX.CFG", c.file);
    const auto r = run_edit(node, drive, keep_all);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(testsupport::read_file(node + "/PINWEX.CFG"), c.after);
  });
}

TEST(SetupEdit, OneAnswerChangedAndLongOnesCutAndNamed) {
  TempDir root;
  const std::string node = root / "node", drive = root / "f";
  testsupport::make_dirs(node);
  testsupport::make_dirs(drive);
  const std::string long_name(40, 'B');
  const std::string long_logo = "C:\\" + std::string(45, 'L');
  testsupport::write_file(node + "/PINWEX.CFG", long_name + "\r\nLM\r\n" + long_logo +
                                                    "\r\nF:\\T\r\n@\r\nN\r\nY\r\nY\r\nY\r\nY\r\n"
                                                    "N\r\nBIOS\r\nC:\\AD\r\nC:\\GIF\r\nX\r\n");
  // Enter, Enter, Enter (AD file), then the caller log "@" erased and
  // retyped, the rest kept.
  const std::string keys =
      std::string("\r\r\r\r") + "\b" + "C:\\NEW\r" + std::string(9, '\r') + " ";
  const std::string diag = root / "diag.log";
  const auto r = run_edit(node, drive, keys, diag);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(
      testsupport::read_file(node + "/PINWEX.CFG"),
      std::string(31, 'B') + "\r\nLM\r\n" + long_logo.substr(0, 31) +
          "\r\nF:\\T\r\nC:\\NEW\r\nN\r\nY\r\nY\r\nY\r\nY\r\nN\r\nBIOS\r\nC:\\AD\r\nC:\\GIF\r\n"
          "handshake both pB4096 estimate 0 SPEED\r\n");
  const std::string log = testsupport::read_file(diag);
  EXPECT_NE(log.find("BBS Name cut to 31 characters (was 40): \"" + std::string(31, 'B') + "\""),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Path\\Name of LOGO File cut to 31 characters (was 48)"), std::string::npos)
      << log;
}

TEST(SetupEdit, NoFileToEditEndsWithStatusOne) {
  TempDir root;
  const auto r = run_edit(root.path(), root.path(), keep_all);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("pwxsetup --edit: cannot read PINWEX.CFG: "), std::string::npos) << r.err;
  EXPECT_FALSE(testsupport::file_exists(root / "PINWEX.CFG"));
}

// Keys piped in with an Esc among them followed at once by the next
// answer's keys: the Esc answers its own question and the keys after it
// answer the next, so no later answer shifts.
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
  const auto r = run_setup(node, drive, keys);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

  std::string text;
  const config::Settings cfg = loaded_settings(node, "1", text);
  const Setting expected[] = {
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
  expect_settings(cfg, expected);
}

}  // namespace
