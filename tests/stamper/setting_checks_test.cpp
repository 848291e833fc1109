// Start-up checks: which folders the settings make a run use, and the one
// line per problem (unmapped drive, missing folder) in the diagnostics.
#include "stamper/setting_checks.hpp"

#include <gtest/gtest.h>

#include "platform/dos/host_path.hpp"
#include "platform/dos/path_parts.hpp"
#include "platform/host/diagnostics.hpp"
#include "tests/support/diagnostics_capture.hpp"
#include "tests/support/drive_map.hpp"
#include "tests/support/node.hpp"
#include "tests/support/table.hpp"

namespace {

using stamper::FolderUse;
using testsupport::for_each_row;
using testsupport::read_file;
using testsupport::TempDir;

// Cases of dos::folder_part: both slash kinds separate, a root keeps its backslash ("C:\LOGO.TXT"
// gives "C:\"), a drive with no folder stays bare ("C:LOGO.TXT" gives "C:"), and a name with no
// folder, or an empty one, gives ".".
TEST(SettingChecks, FolderOfAFile) {
  const struct {
    const char* file;
    const char* folder;
  } cases[] = {
      {"C:\\PCB\\LOGO.TXT", "C:\\PCB"},
      {"C:\\LOGO.TXT", "C:\\"},
      {"C:LOGO.TXT", "C:"},
      {"\\LOGO.TXT", "\\"},
      {"LOGO.TXT", "."},
      {"", "."},
      {"/srv/bbs/logo.txt", "/srv/bbs"},
      {"/logo.txt", "/"},
      {"sub/dir\\CALLER1", "sub/dir"},
  };
  for (const auto& c : cases) EXPECT_EQ(dos::folder_part(c.file), c.folder) << c.file;
}

// Fixed paths for every file setting, so a case varies only the toggles; the caller log defaults
// to a real path, so its folder stays in use unless "@" is passed.
config::Settings settings(const char* zs, const char* as, const char* gs, const char* ad,
                          const char* cc, const char* cl = "C:\\PCB\\CALLER2") {
  config::Settings s;
  s.lg = "C:\\PCB\\LOGO.TXT";
  s.td = "F:\\TEMP";
  s.ap = "D:\\ADS\\AD.TXT";
  s.gc = "G:\\GIFCOM.EXT";
  s.cl = cl;
  s.zs = zs;
  s.as = as;
  s.gs = gs;
  s.ad = ad;
  s.cc = cc;
  return s;
}

// Each FolderUse is a label, the configured path and the folder checked; the TEMP entry appends
// the node number to td and is its own folder. The cases show the AD file counted only with a ZIP
// or ARJ stamp on, and "yes" read as on.
TEST(SettingChecks, FoldersInUseFollowTheToggles) {
  const FolderUse temp{"TEMP folder of node 2", "F:\\TEMP2", "F:\\TEMP2"};
  const FolderUse logo{"LOGO file", "C:\\PCB\\LOGO.TXT", "C:\\PCB"};
  const FolderUse ad{"AD file", "D:\\ADS\\AD.TXT", "D:\\ADS"};
  const FolderUse gif{"GIF comment file", "G:\\GIFCOM.EXT", "G:\\"};
  const FolderUse log{"Caller Log", "C:\\PCB\\CALLER2", "C:\\PCB"};
  const struct {
    const char* what;
    config::Settings cfg;
    std::vector<FolderUse> uses;
  } cases[] = {
      {"everything on", settings("Y", "y", "Y", "Y", "N"), {temp, logo, ad, gif, log}},
      {"everything off", settings("N", "N", "N", "Y", "N"), {log}},
      {"copy any format only", settings("N", "N", "N", "N", "Y"), {temp, log}},
      {"ZIP without AD", settings("Y", "N", "N", "N", "N"), {temp, logo, log}},
      {"ARJ with AD", settings("N", "Y", "N", "Y", "N"), {temp, logo, ad, log}},
      {"GIF only", settings("N", "N", "Y", "Y", "N"), {temp, gif, log}},
      {"a Y anywhere is on", settings("yes", "", "", "", ""), {temp, logo, log}},
      {"caller log off by @", settings("N", "N", "N", "N", "N", "@"), {}},
  };
  for_each_row(cases, [&](const auto& c) {
    EXPECT_EQ(stamper::folders_in_use(c.cfg, "2"), c.uses) << c.what;
  });
}

// Drives C: and F: mapped, D: and G: not; C:\PCB there, F:\TEMP2 not.
TEST(SettingChecks, EachProblemRecordedOnceWhenDiagnosticsAreOn) {
  TempDir dir;
  testsupport::make_dirs(dir / "c/PCB");
  testsupport::make_dirs(dir / "f/TEMP1");
  // D: and G: are given empty folders, which the expected causes report as DOSDRIVE_D and
  // DOSDRIVE_G not set.
  const testsupport::MappedDrives drives(
      {{'C', dir / "c"}, {'F', dir / "f"}, {'D', ""}, {'G', ""}});
  testsupport::DiagnosticsCapture diagnostics;

  // ZIP, GIF and AD on: TEMP2, LOGO, AD, GIF and the caller log are used, but C:\PCB exists, so
  // only TEMP2, D: and G: should fail.
  const config::Settings cfg = settings("Y", "N", "Y", "Y", "N");
  // Off: nothing checked, nothing written.
  diagnostics.set(nullptr, "pinwex", "2");
  stamper::check_settings(cfg, "2");
  EXPECT_FALSE(testsupport::file_exists(dir / "diag.log"));

  diagnostics.to(dir / "diag.log", "pinwex", "2");
  stamper::check_settings(cfg, "2");
  std::vector<std::string> causes;
  for (const auto& line : diagnostics.lines()) causes.push_back(line.cause);
  // The causes come in folders_in_use order; the TEMP cause names the host folder the drive map
  // gives and the system's error text.
  const std::vector<std::string> want = {
      "setting check: TEMP folder of node 2 F:\\TEMP2 cannot be used: cannot open: " +
          (dir / "f/TEMP2") + ": No such file or directory",
      "setting check: AD file D:\\ADS\\AD.TXT cannot be used: unmapped drive: D:\\ADS "
      "(DOSDRIVE_D is not set)",
      "setting check: GIF comment file G:\\GIFCOM.EXT cannot be used: unmapped drive: G:\\ "
      "(DOSDRIVE_G is not set)",
  };
  // Comparing the whole vector also proves no problem is written twice.
  EXPECT_EQ(causes, want);
}

}  // namespace
