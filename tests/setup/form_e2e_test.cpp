// pwxsetup in a real terminal (tmux, 80x25), typed at as a sysop types:
// the form's windows, titles, labels and help texts read back cell by
// cell, the file and folders it leaves, and the terminal's mode put back
// on every way out.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "setup/form.hpp"
#include "tests/support/node.hpp"
#include "tests/support/table.hpp"
#include "tests/support/tmux_pane.hpp"

namespace {

using testsupport::folders_in;
using testsupport::for_each_row;
using namespace std::chrono_literals;
using testsupport::PaneCells;
using testsupport::TempDir;
using testsupport::TmuxPane;

// ---------------------------------------------------------------------------
// What the sysop must see, written out here on its own (not taken from the
// program's tables), so that a wrong text or place in the form shows.
namespace want {

struct Win {
  int top, left, bottom, right, box, border_attr, fill_attr;
  const char* title;
  int title_attr;
};
constexpr Win banner{0, 4, 3, 75, 3, 0x0F, 0x4E, "", 0};
constexpr Win path{4, 11, 12, 70, 2, 0x0E, 0x0F, " Path Information ", 0x05};
constexpr Win help{20, 5, 24, 77, 1, 0x04, 0x03, " Help Window ", 0x0F};
constexpr Win toggles{13, 7, 19, 74, 3, 0x02, 0x0F, " Toggles ", 0x05};
// The closing notes: from row 4 down, as tall as its lines need.
constexpr Win notes(int lines) {
  return {4, 5, 4 + lines + 1, 77, 1, 0x04, 0x03, " Please Note ", 0x0F};
}
constexpr int notes_text_attr = 0x0E;

constexpr const char* banner_row0 =
    "  PWXSetUp v2.10 Configuration File Util for use with Pinwex v2.2x";

struct Label {
  int row, col;
  const char* text;
};
constexpr Label path_labels[] = {
    {0, 0, " BBS Name               :"},  {1, 0, " MATCHED Drive Letters  :"},
    {2, 0, " Path\\Name of LOGO File :"}, {3, 0, " Path\\Name of AD File   :"},
    {4, 0, " Path\\Name of CallersLog:"}, {5, 0, " TEMP Directory         :"},
    {6, 0, " Path\\Name of GIFComment:"},
};
constexpr Label toggles_labels[] = {
    {0, 0, " Number of Nodes        :"},       {1, 0, " .ARJ Format Support    :"},
    {2, 0, " .GIF Format Support    :"},       {3, 0, " .ZIP Format Support    :"},
    {4, 0, " AD File Insertion      :"},       {0, 29, "Copy ANY Format from MD-HD   :"},
    {1, 29, "BIOS or DIRECT Screen Writes :"},
};

// clang-format off
constexpr const char* helps[14][3] = {
    {" Enter the Name of your BBS as you want displayed.", " (Max characters=32)", ""},
    {" MATCHED Drives letters are the drive designation letter(s) for the",
     " drive(s) which contains file that you want Pinwex to process. These",
     " 'MATCHED DRIVES' can be a CDROM or a Hard Drive. (ie: LMP)"},
    {" Enter in the DRIVE:\\PATH\\NAME of your BBS's ZipComment (LOGO).",
     " (ie: D:\\UTILS\\COMMENT.TXT)", ""},
    {" Enter the DRIVE:\\PATH\\NAME of the ADvertisement file that you want",
     " Pinwex to insert in .ZIP and .ARJ file formats (if enabled).",
     " (ie: D:\\UTILS\\ADFILE.TXT"},
    {" Enter the DRIVE:\\PATH\\NAME of your PCBoard's Caller Log FIle.",
     " (ie: C:\\PCB\\MAIN\\CALLER)",
     " NOTE: For MultiNode Systems, do NOT add a Node Number!"},
    {" Enter the DRIVE:\\PATH of your TEMP directory for Pinwex.",
     " This MUST be a unique directory as Pinwex will remove ALL files",
     " from this directory! (ie: F:\\TEMP)"},
    {" Enter the DRIVE:\\PATH\\NAME of the GIF EXTENTION file to be inserted",
     " in the .GIF files if enabled. This CANNOT be a normal TEXT file!",
     " (ie: D:\\UTILS\\GIFCOM.EXT)"},
    {" Enter the number of Nodes that you are currently running.", " (ie: 3)", ""},
    {" Enter a 'Y' (without quotes) if you wish Pinwex process files that",
     " are in the .ARJ format or 'N' if you wish to By-Pass .ARJ Support.",
     " (ie: Y)"},
    {" Enter a 'Y' (without quotes) if you wish Pinwex to process files that",
     " are in the .GIF format or 'N' if not. NOTE: You MUST have CPASTE.EXE",
     " to add a GIF Comment for this feature to work. See PINWEX.DOC!"},
    {" Enter a 'Y' (without quotes) if you wish Pinwex to process files that",
     " are in the .ZIP format or 'N' if you wish to By-Pass .ZIP Support.",
     " (ie: Y)"},
    {" Enter a 'Y' if you want Pinwex to insert an ADvertisement file into",
     " the file formats (.ZIP & .ARJ) that you have toggled on.",
     " (ie: Y)"},
    {" Enter a 'Y' is you want Pinwex to copy ANY file from the MATCHED",
     " drives to the TEMP directory. Having this feature enabled, will",
     " increae the transfer times and redeuce network traffic!"},
    {" Enter in either BIOS or DIRECT. DIRECT Screen writes are MUCH faster",
     " and will increase the speed at which Pinwex can perform. However, you",
     " may need to use BIOS if you encounter 'Bleed-Thru' under DESQview."},
};
// clang-format on

constexpr const char* creating_config = " Creating PINWEX.CFG in the current directory...";
constexpr const char* press_key = "      Press any key to exit!:";
constexpr const char* config_failed = "Error Creating PINWEX.CFG..Exiting!";

}  // namespace want

// ---------------------------------------------------------------------------
// The picture the form must show.

// Box characters (CP437, as the terminal shows them) by box type:
// corners top-left, top-right, bottom-left, bottom-right, horizontal, vertical.
struct BoxChars {
  const char *tl, *tr, *bl, *br, *h, *v;
};
BoxChars box(int type) {
  switch (type) {
    case 1:
      return {"╔", "╗", "╚", "╝", "═", "║"};
    case 2:
      return {"╓", "╖", "╙", "╜", "─", "║"};
    case 3:
      return {"╒", "╕", "╘", "╛", "═", "│"};
    default:
      return {"┌", "┐", "└", "┘", "─", "│"};
  }
}

struct Expected {
  bool known = false;
  std::string ch;
  int attr = 0;
};

class Picture {
 public:
  Picture() : cells_(25, std::vector<Expected>(80)) {}

  void blank(int top, int left, int bottom, int right) {
    for (int r = top; r <= bottom; ++r)
      for (int c = left; c <= right; ++c) cells_[r][c] = {true, " ", 0x07};
  }

  void window(const want::Win& w) {
    const BoxChars b = box(w.box);
    for (int c = w.left; c <= w.right; ++c) {
      put(w.top, c, b.h, w.border_attr);
      put(w.bottom, c, b.h, w.border_attr);
    }
    for (int r = w.top; r <= w.bottom; ++r) {
      put(r, w.left, b.v, w.border_attr);
      put(r, w.right, b.v, w.border_attr);
    }
    put(w.top, w.left, b.tl, w.border_attr);
    put(w.top, w.right, b.tr, w.border_attr);
    put(w.bottom, w.left, b.bl, w.border_attr);
    put(w.bottom, w.right, b.br, w.border_attr);
    for (int r = w.top + 1; r < w.bottom; ++r)
      for (int c = w.left + 1; c < w.right; ++c) put(r, c, " ", w.fill_attr);
    if (*w.title) text(w.top, w.left + 2, w.title, w.title_attr);
  }

  // Text at a row and column inside a window's border.
  void inside(const want::Win& w, int row, int col, std::string_view s, int attr) {
    text(w.top + 1 + row, w.left + 1 + col, s, attr);
  }

  void text(int row, int col, std::string_view s, int attr) {
    for (char ch : s) put(row, col++, std::string(1, ch), attr);
  }

  // Every known cell against the pane: the character always; the
  // attribute in full for a visible character, the background for a blank.
  std::vector<std::string> differences(const PaneCells& pane) const {
    std::vector<std::string> out;
    for (int r = 0; r < 25; ++r) {
      for (int c = 0; c < 80; ++c) {
        const Expected& e = cells_[r][c];
        if (!e.known) continue;
        const auto& got = pane[r][c];
        const bool blank = e.ch == " ";
        const int mask = blank ? 0xF0 : 0xFF;
        if (got.ch != e.ch || (got.attr & mask) != (e.attr & mask)) {
          char buf[160];
          std::snprintf(buf, sizeof buf, "row %d col %d: want '%s' %02X, got '%s' %02X", r, c,
                        e.ch.c_str(), e.attr, got.ch.c_str(), got.attr);
          out.push_back(buf);
        }
      }
    }
    return out;
  }

 private:
  void put(int r, int c, const std::string& ch, int attr) { cells_[r][c] = {true, ch, attr}; }
  std::vector<std::vector<Expected>> cells_;
};

// The characters of `n` cells from a row and column on.
std::string cells_text(const PaneCells& cells, int row, int col, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n && col + i < cells[row].size(); ++i) s += cells[row][col + i].ch;
  return s;
}

std::string joined(const std::vector<std::string>& lines, std::size_t most = 25) {
  std::string s;
  for (std::size_t i = 0; i < lines.size() && i < most; ++i) s += lines[i] + "\n";
  if (lines.size() > most) s += "... " + std::to_string(lines.size() - most) + " more\n";
  return s;
}

void help_of(Picture& p, std::size_t question) {
  for (int row = 0; row < 3; ++row) {
    const char* piece = want::helps[question][row];
    if (*piece) p.inside(want::help, row, 0, piece, 0x0E);
  }
}

void form_frame(Picture& p) {
  p.window(want::banner);
  p.inside(want::banner, 0, 0, want::banner_row0, want::banner.fill_attr);
  // The second row is a notice of our own: six blanks, then the text.
  p.inside(want::banner, 1, 0, "      ", want::banner.fill_attr);
  p.inside(want::banner, 1, 6, setup::banner_rows[1].substr(6), want::banner.fill_attr);
  p.window(want::path);
  for (const auto& l : want::path_labels) {
    p.inside(want::path, l.row, l.col, l.text, want::path.fill_attr);
  }
  p.window(want::help);
}

// ---------------------------------------------------------------------------
// One run of pwxsetup in a pane, in a node folder with drive F mapped.

struct Launch {
  bool comspec_recorder = false;  // CLS through a recording interpreter
  bool as_nobody = false;         // drop root so folder permissions hold
  std::string diagnostics = "";   // PINWEX_DIAGNOSTICS, when not empty
};

class SetupRun {
 public:
  SetupRun() : home_(root_ / "node"), drive_f_(root_ / "drive_f") {
    testsupport::make_dirs(home_);
    testsupport::make_dirs(drive_f_);
  }

  const std::string& home() const { return home_; }
  const std::string& drive_f() const { return drive_f_; }
  const TempDir& root() const { return root_; }
  TmuxPane& pane() { return pane_; }

  void start(const Launch& how = {}) {
    std::string s = "cd " + home_ + " || exit 99\n";
    s += "export DOSDRIVE_F=" + drive_f_ + "\n";
    s += "unset COMSPEC PINWEX_DIAGNOSTICS DOSDRIVE_G\n";
    if (!how.diagnostics.empty()) s += "export PINWEX_DIAGNOSTICS=" + how.diagnostics + "\n";
    if (how.comspec_recorder) {
      const std::string rec = root_ / "comspec.sh";
      testsupport::write_script(
          rec, "echo \"$@\" >> " + (root_ / "comspec.log") + "\nprintf '\\033[H\\033[2J'\n");
      testsupport::write_file(root_ / "comspec.log", "");
      ::chmod((root_ / "comspec.log").c_str(), 0666);
      s += "export COMSPEC=" + rec + "\n";
    }
    // Ctrl-C reaches the whole foreground group: this shell lives on to
    // record the outcome (a trap, unlike an ignore, is not inherited).
    s += "trap : INT\n";
    s += "stty -g > " + (root_ / "stty.before") + "\n";
    s += "echo $$ > " + (root_ / "sh.pid") + "\n";
    // Something on the screen for the form's CLS to clear.
    s += "i=0; while [ $i -lt 24 ]; do echo \"left on the screen by the shell, row $i\"; "
         "i=$((i+1)); done\n";
    std::string program = testsupport::program("pwxsetup");
    if (how.as_nobody && ::geteuid() == 0) {
      // Root writes anywhere; the sysop of this test must not.
      ::chmod(root_.path().c_str(), 0755);
      ::chmod(drive_f_.c_str(), 0777);
      program = "setpriv --reuid=65534 --regid=65534 --clear-groups -- " + program;
    }
    s += program + "\n";
    s += "echo $? > " + (root_ / "rc.part") + "\n";
    s += "stty -g > " + (root_ / "stty.after") + "\n";
    s += "mv " + (root_ / "rc.part") + " " + (root_ / "rc") + "\n";
    s += "exec sleep 600\n";
    const std::string script = root_ / "run.sh";
    testsupport::write_file(script, s);
    pane_.start_script(script);
  }

  // The process id of pwxsetup while it runs.
  int pid() {
    int shell = 0;
    TmuxPane::wait_for([&] {
      const std::string t = testsupport::read_file(root_ / "sh.pid");
      if (t.empty()) return false;
      shell = std::stoi(t);
      return testsupport::child_of(shell) != 0;
    });
    return shell ? testsupport::child_of(shell) : 0;
  }

  std::optional<int> wait_exit() {
    if (!TmuxPane::wait_for([&] { return testsupport::file_exists(root_ / "rc"); })) {
      return std::nullopt;
    }
    return std::stoi(testsupport::read_file(root_ / "rc"));
  }

  std::string stty_before() { return testsupport::read_file(root_ / "stty.before"); }
  std::string stty_after() { return testsupport::read_file(root_ / "stty.after"); }

  // Waits until the help window shows question `index`'s help in full
  // and the field takes keys.
  bool at_question(std::size_t index) {
    return TmuxPane::wait_for([&] {
             const PaneCells cells = pane_.cells();
             for (int r = 0; r < 3; ++r) {
               // The whole row, so that a shorter help is not taken for a longer one.
               std::string shown(want::helps[index][r]);
               shown.resize(71, ' ');
               if (cells_text(cells, want::help.top + 1 + r, want::help.left + 1, shown.size()) !=
                   shown) {
                 return false;
               }
             }
             return true;
           }) &&
           TmuxPane::wait_for([&] { return pane_.raw_input(); });
  }

  // Waits for the closing prompt and its wait for a key.
  bool at_prompt() {
    return pane_.wait_for_text(want::press_key) &&
           TmuxPane::wait_for([&] { return pane_.raw_input(); });
  }

 private:
  TempDir root_;
  std::string home_;
  std::string drive_f_;
  TmuxPane pane_;
};

// ---------------------------------------------------------------------------

// After the windows close (over the cleared screen), pwxsetup prints
// what `pinwex --check` reports on the file it wrote, for node 1: the
// screen's last rows are the report's last lines.
void expect_check_after_exit(SetupRun& run) {
  SCOPED_TRACE("the screen after exit");
  testsupport::Process check;
  check.argv = {testsupport::program("pinwex"), "--check", "PINWEX.CFG", "1"};
  check.cwd = run.home();
  check.env = {{"DOSDRIVE_F", run.drive_f()}};
  check.unset = {"DOSDRIVE_G", "DOSDRIVE_C", "DOSDRIVE_D", "DOSDRIVE_L"};
  const std::string report = testsupport::run(check).out;
  std::vector<std::string> rows = run.pane().text();
  while (!rows.empty() && rows.back().find_first_not_of(' ') == std::string::npos) {
    rows.pop_back();
  }
  // The report's lines as the screen shows them: wrapped at 80 columns.
  std::vector<std::string> wrapped;
  std::istringstream in(report);
  for (std::string l; std::getline(in, l);) {
    do {
      std::string row = l.substr(0, 80);
      row.resize(80, ' ');
      wrapped.push_back(row);
      l.erase(0, std::min<std::size_t>(80, l.size()));
    } while (!l.empty());
  }
  ASSERT_GE(wrapped.size(), 5u) << report;
  ASSERT_GE(rows.size(), 5u) << joined(run.pane().text());
  for (std::size_t back = 1; back <= 5; ++back) {
    EXPECT_EQ(rows[rows.size() - back], wrapped[wrapped.size() - back])
        << joined(run.pane().text());
  }
  // Nothing of the form is left standing.
  for (const std::string& row : rows) {
    EXPECT_EQ(row.find(setup::banner_rows[1].substr(6)), std::string::npos) << row;
  }
}

TEST(SetupForm, SysopFillsTheFormAndGetsTheFileAndFolders) {
  SetupRun run;
  // An old configuration under a lower-case name is replaced.
  testsupport::write_file(run.home() + "/pinwex.cfg", "old name\r\nold drives\r\n");
  run.start();
  TmuxPane& pane = run.pane();

  ASSERT_TRUE(run.at_question(0)) << joined(pane.text());
  {
    SCOPED_TRACE("the form before the first answer");
    Picture p;
    form_frame(p);
    help_of(p, 0);
    p.blank(13, 0, 19, 79);  // nothing drawn where the Toggles window will come
    EXPECT_EQ(joined(p.differences(pane.cells()), 40), "") << joined(pane.text());
    EXPECT_EQ(pane.cursor_row(), want::path.top + 1);
    EXPECT_EQ(pane.cursor_column(), want::path.left + 1 + 26);
  }

  // 1: a typing slip mended with Backspace; a cursor key in between.
  pane.type("My BBSX");
  pane.keys({"BSpace", "Left"});
  pane.type(" Name");
  pane.keys({"Enter"});
  ASSERT_TRUE(run.at_question(1)) << joined(pane.text());
  // 2: cursor and function keys are ignored.
  pane.type("LM");
  pane.keys({"Left", "Up", "Home", "F1", "F10", "DC", "NPage"});
  pane.type("P");
  pane.keys({"Enter"});
  ASSERT_TRUE(run.at_question(2)) << joined(pane.text());
  // 3: typed, then Esc leaves the answer empty.
  pane.type("D:\\UTILS\\COMMENT.TXT");
  pane.keys({"Escape"});
  ASSERT_TRUE(run.at_question(3)) << joined(pane.text());
  // 4: 40 characters into a field of 31.
  pane.type("D:\\UTILS\\ADVERTISEMENT\\LONGNAME\\ADFILE.TXT");
  pane.keys({"Enter"});
  ASSERT_TRUE(run.at_question(4)) << joined(pane.text());
  pane.type("C:\\PCB\\MAIN\\CALLER");
  pane.keys({"Enter"});
  ASSERT_TRUE(run.at_question(5)) << joined(pane.text());
  pane.type("F:\\TEMP");
  pane.keys({"Enter"});
  ASSERT_TRUE(run.at_question(6)) << joined(pane.text());
  pane.type("D:\\UTILS\\GIFCOM.EXT");
  pane.keys({"F5", "Enter"});
  ASSERT_TRUE(run.at_question(7)) << joined(pane.text());
  // 8: the node count, with a slip mended.
  pane.type("4");
  pane.keys({"BSpace"});
  pane.type("3");
  pane.keys({"Enter"});
  // 9-13: "YES" into a field of two.
  const std::vector<std::string> toggles = {"y", "YES", "N", "Y", "n"};
  for (std::size_t i = 0; i < toggles.size(); ++i) {
    ASSERT_TRUE(run.at_question(8 + i)) << joined(pane.text());
    pane.type(toggles[i]);
    pane.keys({"Enter"});
  }
  ASSERT_TRUE(run.at_question(13)) << joined(pane.text());
  pane.type("DIRECTX");
  // The form with every answer but the last one's Enter.
  ASSERT_TRUE(TmuxPane::wait_for([&] {
    return pane.text()[want::toggles.top + 2].find("DIRECT") != std::string::npos;
  })) << joined(pane.text());
  {
    SCOPED_TRACE("the form at the last question");
    Picture p;
    form_frame(p);
    const auto& pw = want::path;
    p.inside(pw, 0, 26, "My BBS Name", 0x09);
    p.inside(pw, 1, 26, "LMP", 0x09);
    // Esc empties the answer and the field.
    p.inside(pw, 2, 26, std::string(32, ' '), 0x09);
    p.inside(pw, 3, 26, "D:\\UTILS\\ADVERTISEMENT\\LONGNAME", 0x09);
    p.inside(pw, 3, 57, " ", pw.fill_attr);
    p.inside(pw, 4, 26, "C:\\PCB\\MAIN\\CALLER", 0x09);
    p.inside(pw, 5, 26, "F:\\TEMP", 0x09);
    p.inside(pw, 6, 26, "D:\\UTILS\\GIFCOM.EXT", 0x09);
    const auto& tw = want::toggles;
    p.window(tw);
    for (const auto& l : want::toggles_labels) p.inside(tw, l.row, l.col, l.text, tw.fill_attr);
    p.inside(tw, 0, 26, "3 ", 0x04);
    p.inside(tw, 1, 26, "y ", 0x04);
    p.inside(tw, 2, 26, "YE", 0x04);
    p.inside(tw, 3, 26, "N ", 0x04);
    p.inside(tw, 4, 26, "Y ", 0x04);
    p.inside(tw, 0, 60, "n ", 0x04);
    p.inside(tw, 1, 59, "DIRECT", 0x04);
    p.inside(tw, 1, 65, " ", tw.fill_attr);
    help_of(p, 13);
    EXPECT_EQ(joined(p.differences(pane.cells()), 40), "") << joined(pane.text());
  }
  pane.keys({"Enter"});

  ASSERT_TRUE(run.at_prompt()) << joined(pane.text());
  {
    SCOPED_TRACE("the closing prompt");
    Picture p;
    p.window(want::banner);
    p.window(want::help);
    p.inside(want::help, 0, 0, std::string(71, ' '), 0x03);
    p.inside(want::help, 1, 0, want::press_key, 0x0E);
    p.blank(4, 0, 19, 79);  // the Path Information and Toggles windows are gone
    // The one answer that is not what it looks like.
    p.window(want::notes(1));
    p.inside(want::notes(1), 0, 0, " .GIF Format Support \"YE\" is read as Y (on)",
             want::notes_text_attr);
    // Banner rows are checked by the first picture; the frame is enough here.
    p.inside(want::banner, 0, 0, want::banner_row0, want::banner.fill_attr);
    p.inside(want::banner, 1, 0, setup::banner_rows[1], want::banner.fill_attr);
    EXPECT_EQ(joined(p.differences(pane.cells()), 40), "") << joined(pane.text());
  }
  // The file and folders are there before the key.
  const std::string expected_cfg =
      "My BBS Name\r\n"
      "LMP\r\n"
      "\r\n"
      "F:\\TEMP\r\n"
      "C:\\PCB\\MAIN\\CALLER\r\n"
      "Y\r\n"
      "y\r\n"
      "YE\r\n"
      "N\r\n"
      "Y\r\n"
      "n\r\n"
      "DIRECT\r\n"
      "D:\\UTILS\\ADVERTISEMENT\\LONGNAME\r\n"
      "D:\\UTILS\\GIFCOM.EXT\r\n"
      "handshake both pB4096 estimate 0 SPEED\r\n";
  EXPECT_EQ(testsupport::read_file(run.home() + "/pinwex.cfg"), expected_cfg);
  EXPECT_FALSE(testsupport::file_exists(run.home() + "/PINWEX.CFG"));
  EXPECT_EQ(folders_in(run.drive_f()), (std::vector<std::string>{"TEMP1", "TEMP2", "TEMP3"}));

  // Any key ends it: a lower-case letter here.
  pane.type("q");
  const auto rc = run.wait_exit();
  ASSERT_TRUE(rc.has_value()) << joined(pane.text());
  EXPECT_EQ(*rc, 0);
  EXPECT_EQ(run.stty_after(), run.stty_before());
  expect_check_after_exit(run);
}

// Answers every remaining question from `from` on with Enter.
void enter_through(SetupRun& run, std::size_t from) {
  for (std::size_t i = from; i < std::size(want::helps); ++i) {
    ASSERT_TRUE(run.at_question(i)) << joined(run.pane().text());
    run.pane().keys({"Enter"});
  }
}

TEST(SetupForm, NodeCountsAndTempAnswersDecideTheFolders) {
  std::vector<std::string> t1_to_t123;
  for (int n = 1; n <= 123; ++n) t1_to_t123.push_back("T" + std::to_string(n));
  std::sort(t1_to_t123.begin(), t1_to_t123.end());
  const struct {
    const char* what;
    const char* td;
    const char* count;
    std::vector<std::string> existing;
    const char* letter;
    std::vector<std::string> folders;
  } cases[] = {
      {"a negative count", "F:\\TEMP", "-2", {}, "N", {}},
      {"no number", "F:\\TEMP", "x3", {}, "N", {}},
      {"trailing backslash", "F:\\TEMP\\", "2", {"TEMP"}, "Y", {"TEMP", "TEMP/1", "TEMP/2"}},
      // The count's line holds three characters: 1234 is read as 123.
      {"digits past the line", "F:\\T", "1234", {}, "Y", t1_to_t123},
  };
  for_each_row(cases, [&](const auto& c) {
    SetupRun run;
    for (const auto& d : c.existing) testsupport::make_dirs(run.drive_f() + "/" + d);
    run.start();
    TmuxPane& pane = run.pane();
    // Every text question escaped but the TEMP directory.
    for (std::size_t i = 0; i < 5; ++i) {
      ASSERT_TRUE(run.at_question(i)) << joined(pane.text());
      pane.keys({"Escape"});
    }
    ASSERT_TRUE(run.at_question(5)) << joined(pane.text());
    pane.type(c.td);
    pane.keys({"Enter"});
    ASSERT_TRUE(run.at_question(6)) << joined(pane.text());
    pane.keys({"Escape"});
    ASSERT_TRUE(run.at_question(7)) << joined(pane.text());
    pane.type(c.count);
    // The count never runs into the label beside it.
    std::string shown = std::string(c.count).substr(0, 3);
    shown.resize(3, ' ');
    ASSERT_TRUE(TmuxPane::wait_for([&] {
      const PaneCells cells = pane.cells();
      const int row = want::toggles.top + 1, col = want::toggles.left + 1;
      return cells_text(cells, row, col + 26, 3) == shown &&
             cells_text(cells, row, col + 29, 30) == want::toggles_labels[5].text;
    })) << joined(pane.text());
    pane.keys({"Enter"});
    enter_through(run, 8);
    ASSERT_TRUE(run.at_prompt()) << joined(pane.text());
    pane.keys({"F3"});  // a function key is a key too
    const auto rc = run.wait_exit();
    ASSERT_TRUE(rc.has_value()) << joined(pane.text());
    EXPECT_EQ(*rc, 0);
    EXPECT_EQ(testsupport::read_file(run.home() + "/PINWEX.CFG"),
              std::string("\r\n\r\n\r\n") + c.td + "\r\n\r\n" + c.letter +
                  "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
                  "handshake both pB4096 estimate 0 SPEED\r\n");
    EXPECT_EQ(folders_in(run.drive_f()), c.folders);
    EXPECT_EQ(run.stty_after(), run.stty_before());
  });
}

TEST(SetupForm, AFolderThatCannotHoldTheFileEndsWithStatusOne) {
  SetupRun run;
  ::chmod(run.home().c_str(), 0555);
  const std::string diag = run.drive_f() + "/diag.log";  // a folder open to the sysop
  run.start({.comspec_recorder = true, .as_nobody = true, .diagnostics = diag});
  TmuxPane& pane = run.pane();
  for (std::size_t i = 0; i < 5; ++i) {
    ASSERT_TRUE(run.at_question(i)) << joined(pane.text());
    pane.keys({"Enter"});
  }
  ASSERT_TRUE(run.at_question(5)) << joined(pane.text());
  pane.type("F:\\TEMP");
  pane.keys({"Enter"});
  ASSERT_TRUE(run.at_question(6)) << joined(pane.text());
  pane.keys({"Enter"});
  ASSERT_TRUE(run.at_question(7)) << joined(pane.text());
  pane.type("2");
  pane.keys({"Enter"});
  enter_through(run, 8);

  const auto rc = run.wait_exit();
  ASSERT_TRUE(rc.has_value()) << joined(pane.text());
  EXPECT_EQ(*rc, 1);
  const auto rows = pane.text();
  const PaneCells cells = pane.cells();
  // The help window stays with its last text; the failure follows it
  // after a blank and a line end, at the display's cursor.
  const std::string creating(want::creating_config);
  EXPECT_EQ(cells_text(cells, 21, 6, creating.size() + 1), creating + " ") << joined(rows);
  const std::string failed(want::config_failed);
  EXPECT_EQ(cells_text(cells, 22, 0, failed.size() + 1), failed + " ") << joined(rows);
  EXPECT_NE(rows[1].find("PWXSetUp v2.10"), std::string::npos) << joined(rows);
  EXPECT_NE(rows[20].find(want::help.title), std::string::npos) << joined(rows);
  EXPECT_FALSE(testsupport::file_exists(run.home() + "/PINWEX.CFG"));
  EXPECT_EQ(folders_in(run.drive_f()), std::vector<std::string>{});
  EXPECT_EQ(run.stty_after(), run.stty_before());
  // The screen was cleared through the command interpreter.
  EXPECT_EQ(testsupport::read_file(run.root() / "comspec.log"), "/C cls\n");
  // The sysop's record has it too, under pwxsetup's name.
  EXPECT_NE(
      testsupport::read_file(diag).find("pwxsetup[node -]: " + std::string(want::config_failed)),
      std::string::npos)
      << testsupport::read_file(diag);
}

// TEMP on a drive with no DOSDRIVE_G and answers pinwex reads otherwise:
// the closing screen names each, the diagnostics record each, the file
// holds the answers as typed. Esc after typing leaves the field empty.
TEST(SetupForm, ClosingScreenNamesEachProblem) {
  SetupRun run;
  const std::string diag = run.root() / "diag.log";
  run.start({.diagnostics = diag});
  TmuxPane& pane = run.pane();
  ASSERT_TRUE(run.at_question(0)) << joined(pane.text());
  pane.type("Half an answer");
  ASSERT_TRUE(pane.wait_for_text("Half an answer")) << joined(pane.text());
  pane.keys({"Escape"});
  ASSERT_TRUE(run.at_question(1)) << joined(pane.text());
  {
    const PaneCells cells = pane.cells();
    EXPECT_EQ(cells_text(cells, want::path.top + 1, want::path.left + 1 + 26, 32),
              std::string(32, ' '))
        << joined(pane.text());
  }
  for (std::size_t i = 1; i < 5; ++i) {
    ASSERT_TRUE(run.at_question(i)) << joined(pane.text());
    pane.keys({"Enter"});
  }
  ASSERT_TRUE(run.at_question(5)) << joined(pane.text());
  pane.type("G:\\TEMP");
  pane.keys({"Enter"});
  ASSERT_TRUE(run.at_question(6)) << joined(pane.text());
  pane.keys({"Enter"});
  ASSERT_TRUE(run.at_question(7)) << joined(pane.text());
  pane.type("2");
  pane.keys({"Enter"});
  const std::vector<std::string> answers = {"X", "Y", "NY", "", "N", "VGA"};
  for (std::size_t i = 0; i < answers.size(); ++i) {
    ASSERT_TRUE(run.at_question(8 + i)) << joined(pane.text());
    if (!answers[i].empty()) pane.type(answers[i]);
    pane.keys({"Enter"});
  }
  ASSERT_TRUE(run.at_prompt()) << joined(pane.text());
  const std::vector<std::string> notes = {
      " G:\\TEMP1 not created: drive G: is not mapped (DOSDRIVE_G not set)",
      " G:\\TEMP2 not created: drive G: is not mapped (DOSDRIVE_G not set)",
      " .ARJ Format Support \"X\" is read as N (off)",
      " .ZIP Format Support \"NY\" is read as Y (on)",
      " Screen Writes \"VGA\" is read as BIOS",
  };
  {
    SCOPED_TRACE("the closing screen");
    Picture p;
    p.window(want::banner);
    p.inside(want::banner, 0, 0, want::banner_row0, want::banner.fill_attr);
    p.inside(want::banner, 1, 0, setup::banner_rows[1], want::banner.fill_attr);
    p.window(want::help);
    p.inside(want::help, 1, 0, want::press_key, 0x0E);
    const want::Win w = want::notes(static_cast<int>(notes.size()));
    p.blank(w.bottom + 1, 0, 19, 79);
    p.window(w);
    for (std::size_t i = 0; i < notes.size(); ++i) {
      p.inside(w, static_cast<int>(i), 0, notes[i], want::notes_text_attr);
    }
    EXPECT_EQ(joined(p.differences(pane.cells()), 40), "") << joined(pane.text());
  }
  // Each note is in the diagnostics too, under pwxsetup's name.
  const std::string log = testsupport::read_file(diag);
  for (const std::string& note : {std::string("creating the TEMP folder G:\\TEMP1: unmapped drive"),
                                  std::string("creating the TEMP folder G:\\TEMP2: unmapped drive"),
                                  notes[2].substr(1), notes[3].substr(1), notes[4].substr(1)}) {
    EXPECT_NE(log.find("pwxsetup[node -]: " + note), std::string::npos) << note << "\n" << log;
  }
  EXPECT_EQ(testsupport::read_file(run.home() + "/PINWEX.CFG"),
            "\r\n\r\n\r\nG:\\TEMP\r\n\r\nY\r\nX\r\nY\r\nNY\r\n\r\nN\r\nVGA\r\n\r\n\r\n"
            "handshake both pB4096 estimate 0 SPEED\r\n");
  pane.type("q");
  const auto rc = run.wait_exit();
  ASSERT_TRUE(rc.has_value()) << joined(pane.text());
  EXPECT_EQ(*rc, 0);
  expect_check_after_exit(run);
}

TEST(SetupForm, TerminalModeIsPutBackWhenASignalEndsTheForm) {
  const struct {
    int sig;
    bool typed;  // Ctrl-C at the keyboard rather than kill
  } cases[] = {{SIGINT, true}, {SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}};
  for_each_row(cases, [&](const auto& c) {
    const int sig = c.sig;
    SCOPED_TRACE(std::string(strsignal(sig)) + (c.typed ? " typed" : " sent"));
    SetupRun run;
    run.start();
    TmuxPane& pane = run.pane();
    ASSERT_TRUE(run.at_question(0)) << joined(pane.text());
    pane.type("Half an ans");
    ASSERT_TRUE(pane.wait_for_text("Half an ans")) << joined(pane.text());
    const int pid = run.pid();
    ASSERT_GT(pid, 0);
    if (c.typed) {
      pane.keys({"C-c"});
    } else {
      ASSERT_EQ(::kill(pid, sig), 0);
    }
    const auto rc = run.wait_exit();
    ASSERT_TRUE(rc.has_value()) << joined(pane.text());
    EXPECT_EQ(*rc, 128 + sig);
    EXPECT_EQ(run.stty_after(), run.stty_before());
    EXPECT_FALSE(testsupport::file_exists(run.home() + "/PINWEX.CFG"));
  });
}

// The terminal goes away mid-form (a dropped remote session): the old
// PINWEX.CFG stays, no folder is made, and the program ends.
TEST(SetupForm, AHangupMidFormLeavesTheOldFile) {
  SetupRun run;
  const std::string old = "Good BBS\r\nLMP\r\n";
  testsupport::write_file(run.home() + "/PINWEX.CFG", old);
  run.start();
  TmuxPane& pane = run.pane();
  for (std::size_t i = 0; i < 5; ++i) {
    ASSERT_TRUE(run.at_question(i)) << joined(pane.text());
    pane.keys({"Enter"});
  }
  ASSERT_TRUE(run.at_question(5)) << joined(pane.text());
  pane.type("F:\\TEMP");
  pane.keys({"Enter"});
  ASSERT_TRUE(run.at_question(6)) << joined(pane.text());
  pane.keys({"Enter"});
  ASSERT_TRUE(run.at_question(7)) << joined(pane.text());
  pane.type("3");
  ASSERT_TRUE(pane.wait_for_text(": 3")) << joined(pane.text());
  const int pid = run.pid();
  ASSERT_GT(pid, 0);
  pane.kill_server();
  EXPECT_TRUE(TmuxPane::wait_for([&] { return !testsupport::process_alive(pid); }));
  EXPECT_EQ(testsupport::read_file(run.home() + "/PINWEX.CFG"), old);
  EXPECT_EQ(folders_in(run.drive_f()), std::vector<std::string>{});
}

}  // namespace
