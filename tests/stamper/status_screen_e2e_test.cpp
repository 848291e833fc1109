// The node's status screen in a real terminal: pinwex runs inside tmux and
// the pane is compared, after the program has ended, cell by cell with the
// picture the screen must show: characters and attributes.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/support/node.hpp"
#include "tests/support/tmux.hpp"

namespace {

using testsupport::NodeFolder;
using testsupport::TermCell;
using testsupport::TermGrid;
using testsupport::Tmux;

// DOS attribute of a captured cell: -1 for the terminal's default colours
// (a cell the program never drew).
int dos_attribute(const TermCell& c, bool monochrome) {
  if (monochrome) {
    if (c.fg != -1 || c.bg != -1) return 0x100;  // a colour where none may be
    if (c.reverse) return 0x70;
    return c.bold ? 0x0F : 0x07;
  }
  if (c.fg == -1 && c.bg == -1) return -1;
  // ANSI red/green/blue order back to DOS blue/green/red bits.
  static constexpr std::array<int, 8> dos = {0, 4, 2, 6, 1, 5, 3, 7};
  const int fg = c.fg < 0 ? 7 : dos[static_cast<std::size_t>(c.fg & 7)] | (c.fg >= 8 ? 8 : 0);
  const int bg = c.bg < 0 ? 0 : dos[static_cast<std::size_t>(c.bg & 7)];
  return bg << 4 | fg;
}

// The picture expected on screen: one UTF-8 string of 80 cells per row
// and the attribute of every cell (-1: never drawn).
struct Picture {
  std::vector<std::vector<std::string>> chars;
  std::vector<std::vector<int>> attrs;

  explicit Picture(int rows)
      : chars(static_cast<std::size_t>(rows), std::vector<std::string>(80, " ")),
        attrs(static_cast<std::size_t>(rows), std::vector<int>(80, -1)) {}

  // Writes UTF-8 text from (row, col) in attribute `attr`.
  void text(int row, int col, const std::string& s, int attr) {
    for (std::size_t i = 0; i < s.size();) {
      std::size_t len = 1;
      const auto b = static_cast<unsigned char>(s[i]);
      if (b >= 0xE0)
        len = 3;
      else if (b >= 0xC0)
        len = 2;
      chars[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = s.substr(i, len);
      attrs[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = attr;
      ++col;
      i += len;
    }
  }
  void fill(int row, int col, int count, const std::string& ch, int attr) {
    for (int i = 0; i < count; ++i) text(row, col + i, ch, attr);
  }
};

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct Row {
  std::string name, word, label;
};

// The whole status screen: banner, panel and file list as the run leaves
// them. `panel` holds the eight values, `files` the rows of the list.
Picture status_screen(int rows, const std::string& step, const std::array<std::string, 8>& panel,
                      const std::vector<Row>& files, int total) {
  Picture p(rows);
  // Banner window: rows 4-9, columns 4-75.
  p.text(4, 4, "╒" + repeat("═", 44), 0x0F);
  p.text(4, 49, " Compiled 04/10/92 10:58 ", 0x09);
  p.text(4, 74, "═╕", 0x0F);
  for (int r = 5; r <= 8; ++r) {
    p.text(r, 4, "│", 0x0F);
    p.fill(r, 5, 70, " ", 0x4F);
    p.text(r, 75, "│", 0x0F);
  }
  p.text(5, 5, "        PINWEX v2.25   Download stamper for PCBoard", 0x4F);
  p.text(7, 4, "├" + repeat("─", 70) + "┤", 0x0F);
  p.text(8, 5, "  Performing Function: ", 0x0F);
  p.fill(8, 28, 47, " ", 0x0A);
  p.text(8, 28, step, 0x0A);
  p.text(9, 4, "╘" + repeat("═", 70) + "╛", 0x0F);

  // Configuration panel: rows 12-23, columns 1-28.
  p.text(12, 1, "╒═", 0x0F);
  p.text(12, 3, "[ Configuration ]", 0x0E);
  p.text(12, 20, repeat("═", 8) + "╕", 0x0F);
  static const std::array<std::string, 8> labels = {
      "Copy All CD - HD:",  " .ARJ Logo Insert:", " .ARJ File Insert:", " .GIF Logo Insert:",
      " .ZIP Logo Insert:", " .ZIP File Insert:", " CallerLog Toggle:", " Video Mode      :"};
  for (int r = 13; r <= 22; ++r) {
    p.text(r, 1, "│", 0x0F);
    p.fill(r, 2, 26, " ", 0x1F);
    p.text(r, 28, "│", 0x0F);
  }
  for (int i = 0; i < 8; ++i) {
    p.text(13 + i, i == 0 ? 3 : 2, labels[static_cast<std::size_t>(i)], 0x1F);
    const std::string& v = panel[static_cast<std::size_t>(i)];
    p.text(13 + i, 21, v, i == 7 ? 0x15 : v == "On" ? 0x1E : 0x14);
  }
  p.text(23, 1, "╘" + repeat("═", 26) + "╛", 0x0F);

  // File list: rows 12-23, columns 30-78.
  p.text(12, 30, "╒", 0x0F);
  p.text(12, 31, "[Filename     Status               Processed  ]", 0x71);
  p.text(12, 78, "╕", 0x0F);
  for (int r = 13; r <= 22; ++r) {
    p.text(r, 30, "│", 0x0F);
    p.fill(r, 31, 47, " ", 0x0F);
    p.text(r, 78, "│", 0x0F);
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    const int r = 13 + static_cast<int>(i);
    p.text(r, 31, files[i].name, 0x0F);
    p.text(r, 45, files[i].word, 0x0C);
    p.text(r, 66, files[i].label, 0x0E);
  }
  if (total >= 0) p.text(22, 41, " Total Files Processed - " + std::to_string(total) + " ", 0x4F);
  p.text(23, 30, "╘" + repeat("═", 47) + "╛", 0x0F);
  return p;
}

void expect_picture(const Picture& want, const TermGrid& got, bool monochrome = false) {
  ASSERT_GE(got.size(), want.chars.size());
  int mismatches = 0;
  for (std::size_t r = 0; r < want.chars.size(); ++r) {
    std::string want_line, got_line;
    for (std::size_t c = 0; c < 80; ++c) {
      want_line += want.chars[r][c];
      got_line += got[r][c].ch;
      int want_attr = want.attrs[r][c];
      if (monochrome && want_attr >= 0) {
        want_attr = (want_attr & 0x70) == 0x70 ? 0x70 : (want_attr & 0x08) ? 0x0F : 0x07;
      }
      if (monochrome && want_attr == -1) want_attr = 0x07;
      const int got_attr = dos_attribute(got[r][c], monochrome);
      if (want_attr != got_attr && ++mismatches <= 10) {
        ADD_FAILURE() << "attribute at row " << r << ", column " << c << " ('" << want.chars[r][c]
                      << "'): want " << std::hex << want_attr << ", got " << got_attr;
      }
    }
    EXPECT_EQ(want_line, got_line) << "row " << r;
  }
}

struct StatusScreenTerminal : ::testing::Test {
  NodeFolder node;
  std::string cfg_path;

  void configure(const std::string& cc, const std::string& cl, const std::string& vm) {
    node.drive('L');
    node.drive('C');
    testsupport::make_dirs(node.drive('F') + "/TEMP1");
    auto lines = NodeFolder::default_lines();
    lines[4] = cl;   // caller log
    lines[6] = "Y";  // .ARJ
    lines[7] = "Y";  // .GIF
    lines[8] = "N";  // .ZIP
    lines[9] = "Y";  // AD file
    lines[10] = cc;
    lines[11] = vm;
    cfg_path = node.config(lines);
    node.graphics_flag('N');
  }

  void run_in(Tmux& tmux, const std::vector<std::string>& args, int exit_code = 0) {
    std::map<std::string, std::string> env = node.env();
    env.erase("COMSPEC");
    std::vector<std::string> argv = {testsupport::program("pinwex")};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_TRUE(tmux.run(argv, node.home(), env, {"COMSPEC"})) << "pinwex did not end";
    EXPECT_EQ(exit_code, tmux.exit_status());
  }

  // Twelve files: not on a matched drive, a text file with copy-all off,
  // a ZIP with ZIP support off, and a name longer than the name column.
  void twelve_files() {
    node.list(
        "C:\\DL\\ONE.TXT\r\nL:\\CD\\TWO.TXT\r\nL:\\CD\\THREE.ZIP\r\nC:\\DL\\FOUR.ARJ\r\n"
        "L:\\CD\\FIVE.ZIP\r\nL:\\CD\\SIX.DOC\r\nC:\\DL\\SEVEN.GIF\r\nL:\\CD\\EIGHT.TXT\r\n"
        "L:\\CD\\NINE.ZIP\r\nC:\\DL\\TEN.TXT\r\nL:\\CD\\A_VERY_LONG_NAME.TXT\r\nL:\\CD\\TWELVE."
        "ZIP\r\n");
  }

  static std::vector<Row> last_nine_of_twelve() {
    const Row not_matched{"", "Not on MATCHED Drive", " By-Passed"};
    const Row cd_hd{"", "CD-HD Disabled", " By-Passed"};
    const Row zip_off{"", "ZIP Support Disabled", " By-Passed"};
    auto named = [](Row r, const std::string& n) {
      r.name = n;
      return r;
    };
    return {named(not_matched, "FOUR.ARJ"), named(zip_off, "FIVE.ZIP"),
            named(cd_hd, "SIX.DOC"),        named(not_matched, "SEVEN.GIF"),
            named(cd_hd, "EIGHT.TXT"),      named(zip_off, "NINE.ZIP"),
            named(not_matched, "TEN.TXT"),  named(cd_hd, "A_VERY_LONG_N"),
            named(zip_off, "TWELVE.ZIP")};
  }
};

TEST_F(StatusScreenTerminal, ListRunOfTwelveFilesScrollsAndEndsWithTheTotal) {
  configure("N", "C:\\PCB\\CALLER@", "DIRECT");
  twelve_files();
  Tmux tmux(80, 25);
  run_in(tmux, {cfg_path, "1", "@", "3"});
  const Picture want = status_screen(25, "Reading PCBDSZ.LST File",
                                     {"Off", "On", "On", "On", "Off", "Off", "Off", "DIRECT"},
                                     last_nine_of_twelve(), 12);
  expect_picture(want, tmux.cells());
  // The console's line end after the list leaves the cursor below the windows.
  EXPECT_EQ(std::make_pair(23, 0), tmux.cursor());
}

TEST_F(StatusScreenTerminal, DirectAndBiosOutputLeaveTheSamePicture) {
  configure("N", "C:\\PCB\\CALLER@", "direct");
  twelve_files();
  Tmux direct(80, 25);
  run_in(direct, {cfg_path, "1", "@", "3"});
  configure("N", "C:\\PCB\\CALLER@", "BIOS");
  Tmux bios(80, 25);
  run_in(bios, {cfg_path, "1", "@", "3"});

  TermGrid a = direct.cells(), b = bios.cells();
  ASSERT_EQ(a.size(), b.size());
  // Only the panel's video-mode value may differ.
  EXPECT_EQ("DIRECT", [&] {
    std::string s;
    for (int c = 21; c < 27; ++c) s += a[20][c].ch;
    return s;
  }());
  EXPECT_EQ("BIOS  ", [&] {
    std::string s;
    for (int c = 21; c < 27; ++c) s += b[20][c].ch;
    return s;
  }());
  for (int c = 21; c < 27; ++c)
    a[20][static_cast<std::size_t>(c)] = b[20][static_cast<std::size_t>(c)] = TermCell{};
  for (std::size_t r = 0; r < a.size(); ++r) {
    for (std::size_t c = 0; c < 80; ++c) {
      EXPECT_EQ(a[r][c].ch, b[r][c].ch) << r << "," << c;
      EXPECT_EQ(dos_attribute(a[r][c], false), dos_attribute(b[r][c], false)) << r << "," << c;
    }
  }
  EXPECT_EQ(direct.cursor(), bios.cursor());
}

TEST_F(StatusScreenTerminal, SingleRunLeavesTheCursorBelowTheWindows) {
  configure("Y", "C:\\PCB\\CALLER", "BIOS");
  testsupport::make_dirs(node.env()["DOSDRIVE_C"] + "/PCB");
  testsupport::write_file(node.env()["DOSDRIVE_C"] + "/PCB/CALLER", "");
  testsupport::make_dirs(node.env()["DOSDRIVE_L"] + "/CD");
  testsupport::write_file(node.env()["DOSDRIVE_L"] + "/CD/README.TXT", "read me\r\n");
  Tmux tmux(80, 25);
  run_in(tmux, {cfg_path, "1", "L:\\CD\\README.TXT", "3"});
  const Picture want = status_screen(25, "Copying File to TEMP Directory",
                                     {"On", "On", "On", "On", "Off", "Off", "On", "BIOS"},
                                     {{"README.TXT", "Completed ", "   MOVED"}}, -1);
  expect_picture(want, tmux.cells());
  EXPECT_EQ(std::make_pair(24, 0), tmux.cursor());
}

TEST_F(StatusScreenTerminal, FiftyRowDisplayKeepsTheWindowsInPlace) {
  configure("N", "C:\\PCB\\CALLER@", "BIOS");
  twelve_files();
  Tmux tmux(80, 50);
  run_in(tmux, {cfg_path, "1", "@", "3"});
  const Picture want = status_screen(50, "Reading PCBDSZ.LST File",
                                     {"Off", "On", "On", "On", "Off", "Off", "Off", "BIOS"},
                                     last_nine_of_twelve(), 12);
  expect_picture(want, tmux.cells());
  EXPECT_EQ(std::make_pair(23, 0), tmux.cursor());
}

TEST_F(StatusScreenTerminal, TerminalWithoutColoursGetsTheMonochromeReduction) {
  configure("N", "C:\\PCB\\CALLER@", "DIRECT");
  twelve_files();
  node.env()["TERM"] = "vt100";
  Tmux tmux(80, 25);
  run_in(tmux, {cfg_path, "1", "@", "3"});
  const Picture want = status_screen(25, "Reading PCBDSZ.LST File",
                                     {"Off", "On", "On", "On", "Off", "Off", "Off", "DIRECT"},
                                     last_nine_of_twelve(), 12);
  expect_picture(want, tmux.cells(), true);
}

TEST_F(StatusScreenTerminal, ConsoleMessagesLandAtTheCursorOnlyWhenOutputIsTheTerminal) {
  configure("N", "C:\\PCB\\CALLER@", "BIOS");  // no PCBDSZ.LST: the run stops with a message
  const std::string message = "Error Opening PCBDSZ.LST";
  {
    Tmux tmux(80, 25);
    run_in(tmux, {cfg_path, "1", "@", "3"}, 1);
    // Asking the caller log for its entry makes the file list active
    // (even with the log switched off), so the message stands at the
    // list's cursor, in the attribute of the cells it lands on.
    const auto cells = tmux.cells();
    std::string shown;
    for (int c = 31; c < 31 + static_cast<int>(message.size()); ++c)
      shown += cells[13][static_cast<std::size_t>(c)].ch;
    EXPECT_EQ(message, shown);
    EXPECT_EQ(0x0F, dos_attribute(cells[13][31], false));  // file list interior
    EXPECT_EQ(std::make_pair(13, 31 + static_cast<int>(message.size())), tmux.cursor());
  }
  {
    // Standard output sent elsewhere: the message goes there, the screen
    // keeps its empty row.
    Tmux tmux(80, 25);
    std::map<std::string, std::string> env = node.env();
    env.erase("COMSPEC");
    ASSERT_TRUE(tmux.run({"/bin/sh", "-c", "exec \"$0\" \"$@\" >console.txt",
                          testsupport::program("pinwex"), cfg_path, "1", "@", "3"},
                         node.home(), env, {"COMSPEC"}));
    EXPECT_EQ(1, tmux.exit_status());
    // Past the screen each message ends its line.
    EXPECT_EQ(message + "\n", node.read("console.txt"));
    const auto cells = tmux.cells();
    std::string row;
    for (int c = 31; c <= 77; ++c) row += cells[13][static_cast<std::size_t>(c)].ch;
    EXPECT_EQ(std::string(47, ' '), row);
  }
}

}  // namespace
