// The status screen's operations on a headless screen: panel values, step
// texts, the file list's rows and how console messages move them.
#include "stamper/status_screen.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "platform/video/kit.hpp"
#include "stamper/console.hpp"
#include "stamper/node.hpp"
#include "tests/support/node.hpp"
#include "tests/support/table.hpp"
#include "tests/video/kit_fixture.hpp"

namespace {

using testsupport::for_each_row;
using namespace stamper;

// Reads count cells of one screen row starting at col and narrows each cell's ch to a char, so
// drawn text can be compared with plain strings.
std::string chars(const video::Screen& s, int row, int col, int count) {
  std::string out;
  for (int c = col; c < col + count; ++c) out += static_cast<char>(s.at(row, c).ch);
  return out;
}

// Each test runs with a fresh temporary folder as the current directory and this fixture's
// console-on-screen kit as the active video kit. It drives the Node's status screen and reporter
// directly, as the program's stages would.
struct StatusScreen : ::testing::Test {
  testsupport::TempDir dir;  // pwx appends PINWEX.LST in the current folder
  std::string old_cwd;
  video::Kit kit{video::KitOptions{.console_on_screen = true}};
  stamper::Node node;
  stamper::Run& run = node.run;
  std::string listed_path;  // what the next label lists

  void SetUp() override {
    char buf[4096];
    // Saves the current directory so TearDown can return to it; if getcwd fails, "/" is saved
    // instead.
    old_cwd = ::getcwd(buf, sizeof buf) ? buf : "/";
    // The reporter writes its list file into the current folder, so this change must succeed
    // before anything is drawn; ListScrolls then reads that file back from dir.
    ASSERT_EQ(0, ::chdir(dir.path().c_str()));
    // Every video call now draws on this fixture's kit until TearDown installs none again.
    video::use_kit(&kit);
    run.cfg.cl = "C:\\PCB\\CALLER";
  }
  void TearDown() override {
    video::use_kit(nullptr);
    [[maybe_unused]] int rc = ::chdir(old_cwd.c_str());
  }
  const video::Screen& screen() const { return kit.screen(); }
  // Derives run.opts from run.cfg and draws the screen from them; fill_panel reads the same opts,
  // so it must come after this call.
  void draw_status_screen(stamper::Run&) {
    run.opts = interpret(run.cfg);
    node.screen.draw(run.opts);
  }
  void fill_panel(stamper::Run&) { node.screen.fill_panel(run.opts); }
  void perform(Step step) { node.screen.perform(step); }
  void show_file_name(const std::string& name) { node.screen.show_file_name(name); }
  void w1out(StatusWord word) { node.screen.w1out(word); }
  // The label as a route's end shows it: then the path is listed.
  void w2out(stamper::Run&, Label label) {
    // Goes through node.reporter rather than the screen, so each call also adds one line to the
    // list file, as ListScrolls counts.
    Outcome o;
    o.label = label;
    o.path = listed_path;
    node.reporter.report(o);
  }
  void show_total(int count) { node.screen.show_total(count); }
  void end_single_run() { node.screen.end_single_run(); }
  // One file's row as the stages write it.
  void file(const std::string& name, StatusWord word, Label label) {
    // Set first so the w2out that finishes the row lists this file's path under C:\DL.
    listed_path = "C:\\DL\\" + name;
    show_file_name(name);
    w1out(word);
    w2out(run, label);
  }
  // The list area starts at screen row 13 and spans columns 31 to 77, 47 characters wide, so
  // list_row(0) is screen row 13 and list_row(9) is screen row 22.
  std::string list_row(int row) { return chars(screen(), 13 + row, 31, 47); }
};

// A row of the file list: name, status word at 14, label at 35.
std::string row_text(const std::string& name, const std::string& word, const std::string& label) {
  std::string r = name;
  // resize both pads and cuts, so a name longer than 14 characters is shortened here; "F2.TXT",
  // for example, becomes six letters followed by eight blanks.
  r.resize(14, ' ');
  r += word;
  r.resize(35, ' ');
  r += label;
  r.resize(47, ' ');
  return r;
}

// Each case sets the seven raw settings, some lower-case or empty, then checks the eight panel
// values drawn at column 21 of screen rows 13 to 20 and their attributes. For example, "y" expects
// the same On as "Y", vm "d" expects DIRECT, and an empty vm expects "BIOS  ", padded to the width
// of DIRECT.
TEST_F(StatusScreen, PanelValuesFollowTheSettings) {
  struct Case {
    const char *cc, *as, *ad, *gs, *zs, *cl, *vm;
    std::vector<std::string> values;  // rows 0-7
  };
  const std::vector<Case> cases = {
      {"Y",
       "Y",
       "Y",
       "Y",
       "Y",
       "C:\\PCB\\CALLER",
       "DIRECT",
       {"On ", "On ", "On ", "On ", "On ", "On ", "On ", "DIRECT"}},
      {"y",
       "N",
       "Y",
       "N",
       "y",
       "C:\\PCB\\CALLER@",
       "d",
       {"On ", "Off", "Off", "Off", "On ", "On ", "Off", "DIRECT"}},
      {"N",
       "Y",
       "N",
       "",
       "N",
       "@",
       "BIOS",
       {"Off", "On ", "Off", "Off", "Off", "Off", "Off", "BIOS  "}},
      {"", "", "Y", "", "", "", "", {"Off", "Off", "Off", "Off", "Off", "Off", "On ", "BIOS  "}},
  };
  for_each_row(cases, [&](const Case& c) {
    videotest::CountingSink sink;
    // A new kit for each case, reporting to a sink that counts writes, so every case starts from a
    // blank screen and a zero count.
    video::Kit fresh{video::KitOptions{.sink = &sink}};
    video::use_kit(&fresh);
    run.cfg.cc = c.cc, run.cfg.as = c.as, run.cfg.ad = c.ad, run.cfg.gs = c.gs;
    run.cfg.zs = c.zs, run.cfg.cl = c.cl, run.cfg.vm = c.vm;
    draw_status_screen(run);
    fill_panel(run);
    for (int r = 0; r < 8; ++r) {
      const std::string& v = c.values[static_cast<std::size_t>(r)];
      EXPECT_EQ(v, chars(fresh.screen(), 13 + r, 21, static_cast<int>(v.size())))
          << "row " << r << " vm " << c.vm;
      // Row 7, the video mode, has its own attribute; every other row takes one attribute when it
      // reads "On " and another otherwise.
      const int attr = r == 7 ? 0x15 : v == "On " ? 0x1E : 0x14;
      EXPECT_EQ(attr, fresh.screen().at(13 + r, 21).attr) << "row " << r;
    }
    EXPECT_EQ(std::string(26, ' '), chars(fresh.screen(), 21, 2, 26));  // rows 8 and 9 stay empty
    EXPECT_EQ(std::string(26, ' '), chars(fresh.screen(), 22, 2, 26));
    // DIRECT sends what one operation drew in one write, BIOS each
    // character as it is drawn.
    const int before = sink.writes;
    video::wprintf("xyz");
    // The short spelling "d" must behave like DIRECT here as well as on the panel.
    if (c.vm == std::string("DIRECT") || c.vm == std::string("d")) {
      EXPECT_EQ(sink.writes - before, 1) << "vm " << c.vm;
    } else {
      EXPECT_GE(sink.writes - before, 3) << "vm " << c.vm;
    }
  });
}

// The second step's text must blank every trailing character of the first: the expected row is the
// new text followed by 24 blanks, 70 columns from column 5. A step number that matches no step,
// 99, leaves columns 28 to 74 blank.
TEST_F(StatusScreen, StepTextReplacesTheLastOneCompletely) {
  draw_status_screen(run);
  perform(step_copying_original_path);
  perform(step_reading_list);
  EXPECT_EQ("  Performing Function: Reading PCBDSZ.LST File" + std::string(24, ' '),
            chars(screen(), 8, 5, 70));
  perform(static_cast<Step>(99));  // no such step: the row is only cleared
  EXPECT_EQ(std::string(47, ' '), chars(screen(), 8, 28, 47));
}

// Ten files go into nine list rows. After the tenth, F1 has scrolled off, F2 is on row 0 and F10
// on row 8, and row 9 stays blank until show_total writes the total there.
TEST_F(StatusScreen, ListScrollsAfterNineFilesAndKeepsRowNineEmpty) {
  draw_status_screen(run);
  for (int i = 1; i <= 10; ++i)
    file("F" + std::to_string(i) + ".TXT", word_not_matched, label_bypassed);
  EXPECT_EQ(row_text("F2.TXT", "Not on MATCHED Drive", " By-Passed"), list_row(0));
  EXPECT_EQ(row_text("F10.TXT", "Not on MATCHED Drive", " By-Passed"), list_row(8));
  EXPECT_EQ(std::string(47, ' '), list_row(9));
  show_total(10);
  EXPECT_EQ("           Total Files Processed - 10          ", list_row(9));
  // The attribute changes between columns 40 and 41 of the total's row, so the highlighted part
  // starts at column 41.
  EXPECT_EQ(0x4F, screen().at(22, 41).attr);
  EXPECT_EQ(0x0F, screen().at(22, 40).attr);
  // Each labelled file adds one line to the list file, so ten files give ten line ends.
  const std::string listed = testsupport::read_file(dir / "pinwex.lst");
  EXPECT_EQ(10, std::count(listed.begin(), listed.end(), '\n'));
}

// Only the first 13 characters of a name are drawn, which leaves one blank before the status word
// at offset 14. A newline inside a name is drawn as "?" and does not move the cursor.
TEST_F(StatusScreen, LongNamesStopBeforeTheStatusColumn) {
  draw_status_screen(run);
  file("A_VERY_LONG_FILE_NAME.ZIP", word_zip_disabled, label_bypassed);
  EXPECT_EQ(row_text("A_VERY_LONG_F", "ZIP Support Disabled", " By-Passed"), list_row(0));
  file("new\nline.txt", word_cdhd_disabled,
       label_bypassed);  // a control character stays in its row
  EXPECT_EQ(row_text("new?line.txt", "CD-HD Disabled", " By-Passed"), list_row(1));
}

// A later word fully replaces "Working...": each expected row holds only the later word, padded
// with blanks to the label column.
TEST_F(StatusScreen, OurStatusWordsCoverWorking) {
  draw_status_screen(run);
  for (StatusWord word : {word_copy_failed, word_stamp_failed, word_gif_unusable}) {
    listed_path = "C:\\DL\\X.GIF";
    show_file_name("X.GIF");
    w1out(word_working);
    w1out(word);
    w2out(run, label_bypassed);
  }
  EXPECT_EQ(row_text("X.GIF", "Copy Failed", " By-Passed"), list_row(0));
  EXPECT_EQ(row_text("X.GIF", "Stamp Failed", " By-Passed"), list_row(1));
  EXPECT_EQ(row_text("X.GIF", "GIF Not Stamped", " By-Passed"), list_row(2));
}

TEST_F(StatusScreen, ConsoleMessageWithLineEndMovesTheRowDown) {
  draw_status_screen(run);
  file("ONE.TXT", word_not_matched, label_bypassed);
  show_file_name("TWO.GIF");
  w1out(word_working);
  console("Error opening Caller Log-Bypassing\n");
  w1out(word_completed);
  w2out(run, label_logo);
  // The message ran over the row, the border and the screen's edge, and its
  // line end took the rest of the entry two rows down.
  EXPECT_EQ("TWO.GIF       Working...Error opening Caller Lo", list_row(1));
  // Columns 73 to 79 of the same screen row hold the part of the message past the list's last
  // column, 77; the rest wraps to column 0 of the next screen row.
  EXPECT_EQ("er Log-", chars(screen(), 14, 73, 7));
  EXPECT_EQ("Bypassing", chars(screen(), 15, 0, 9));
  EXPECT_EQ(std::string(47, ' '), list_row(2));
  // The word and label land on list row 3 with an empty name, because the name was drawn on row 1
  // before the line end moved the row.
  EXPECT_EQ(row_text("", "Completed ", "   LOGO"), list_row(3));
  // The next file starts on the row after, also after another window was used.
  perform(step_reading_list);
  file("THREE.TXT", word_not_matched, label_bypassed);
  // After the message's row, the next file takes row 4 as usual.
  EXPECT_EQ(row_text("THREE.TXT", "Not on MATCHED Drive", " By-Passed"), list_row(4));
}

// With no label the row is never finished, so the next file overwrites it in place. Shorter text
// leaves the tail of the earlier text: "A.TXT" drawn over "PICTURE1.GIF" reads "A.TXTRE1.GIF".
TEST_F(StatusScreen, RowWithoutLabelIsReusedByTheNextFile) {
  draw_status_screen(run);
  show_file_name("PICTURE1.GIF");
  w1out(word_gif_disabled);  // no label follows
  file("A.TXT", word_cdhd_disabled, label_bypassed);
  EXPECT_EQ(row_text("A.TXTRE1.GIF", "CD-HD Disabledsabled", " By-Passed"), list_row(0));
}

TEST_F(StatusScreen, SingleRunEndsBelowTheWindows) {
  draw_status_screen(run);
  file("ONE.TXT", word_completed, label_moved);
  end_single_run();
  // The cursor is left at row 24, column 0.
  EXPECT_EQ((video::Position{24, 0}), screen().cursor());
}

// With no kit installed, wopen returns 0, wprintf and wreadcur return nonzero, and wreadcur sets
// row to 0. The status screen's own calls then return without drawing.
TEST(StatusScreenWithoutDisplay, OperationsBeforeSetUpDoNothing) {
  video::use_kit(nullptr);
  EXPECT_EQ(0, video::wopen(0, 0, 5, 5, 0, 7, 7));
  EXPECT_NE(0, video::wprintf("x"));
  int row = 5, col = 5;
  EXPECT_NE(0, video::wreadcur(&row, &col));
  EXPECT_EQ(0, row);
  stamper::StatusScreen screen;
  screen.perform(step_copying);  // no screen: nothing happens, nothing breaks
  screen.w1out(word_working);
}

}  // namespace
