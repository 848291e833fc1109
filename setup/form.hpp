#pragma once
// The setup form as data: its four windows, the banner rows, the labels
// and the fourteen questions with their help texts. The run sequence
// (setup_form.cpp) only walks these tables; the texts are the sysop's
// screen byte for byte, typing slips included.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/config_lines.hpp"
#include "common/node_number.hpp"

namespace setup {

// Rows and columns of the screen, border included.
struct WindowSpec {
  int top = 0, left = 0, bottom = 0, right = 0;
  int box = 0;  // 1 double; 2 single horizontal, double vertical; 3 the reverse
  int border_attr = 0;
  int fill_attr = 0;
  std::string_view title;  // empty: no title
  int title_attr = 0;
};

// In the order they are opened.
inline constexpr WindowSpec banner_window{0, 4, 3, 75, 3, 0x0F, 0x4E, {}, 0};
inline constexpr WindowSpec path_window{4, 11, 12, 70, 2, 0x0E, 0x0F, " Path Information ", 0x05};
inline constexpr WindowSpec help_window{20, 5, 24, 77, 1, 0x04, 0x03, " Help Window ", 0x0F};
inline constexpr WindowSpec toggles_window{13, 7, 19, 74, 3, 0x02, 0x0F, " Toggles ", 0x05};
// Opened on the closing screen, over where the form stood, only when
// something needs the sysop's attention; as tall as its lines need.
inline constexpr WindowSpec notes_window{4, 5, 19, 77, 1, 0x04, 0x03, " Please Note ", 0x0F};
inline constexpr int notes_text_attr = 0x0E;

// Titles stand at the left of the top border.
inline constexpr int title_position = 1;

inline constexpr int help_text_attr = 0x0E;
inline constexpr int path_answer_attr = 0x09;
inline constexpr int toggles_answer_attr = 0x04;

// The banner's two rows, in the banner's fill attribute. The second row
// is ours: six blanks, then the keys a sysop needs to know.
inline constexpr std::array<std::string_view, 2> banner_rows = {
    "  PWXSetUp v2.10 Configuration File Util for use with Pinwex v2.2x",
    "      Enter takes an answer, Esc leaves it empty, Backspace erases",
};

struct Label {
  int row = 0;
  int col = 0;
  std::string_view text;
};

inline constexpr std::array<Label, 7> path_labels = {{
    {0, 0, " BBS Name               :"},
    {1, 0, " MATCHED Drive Letters  :"},
    {2, 0, " Path\\Name of LOGO File :"},
    {3, 0, " Path\\Name of AD File   :"},
    {4, 0, " Path\\Name of CallersLog:"},
    {5, 0, " TEMP Directory         :"},
    {6, 0, " Path\\Name of GIFComment:"},
}};

inline constexpr std::array<Label, 7> toggles_labels = {{
    {0, 0, " Number of Nodes        :"},
    {1, 0, " .ARJ Format Support    :"},
    {2, 0, " .GIF Format Support    :"},
    {3, 0, " .ZIP Format Support    :"},
    {4, 0, " AD File Insertion      :"},
    {0, 29, "Copy ANY Format from MD-HD   :"},
    {1, 29, "BIOS or DIRECT Screen Writes :"},
}};

enum class FormWindow { path, toggles };

// One question. `line` is the PINWEX.CFG line that receives a typed
// answer, and with it the field and the input limit (config_lines.hpp);
// line 0 is the node count, read as a number.
struct Question {
  FormWindow window = FormWindow::path;
  int row = 0;
  int col = 0;
  int line = 0;
  std::array<std::string_view, 3> help;  // one piece per row; empty rows unused
};

inline constexpr int node_count_question = 0;

// The node count's line ends before the label at column 29 of its row,
// and three digits are all a node number has.
inline constexpr int longest_node_count = static_cast<int>(node_number::most_digits);

// clang-format off
inline constexpr std::array<Question, 14> questions = {{
    {FormWindow::path, 0, 26, 1,
     {" Enter the Name of your BBS as you want displayed.", " (Max characters=32)", {}}},
    {FormWindow::path, 1, 26, 2,
     {" MATCHED Drives letters are the drive designation letter(s) for the",
      " drive(s) which contains file that you want Pinwex to process. These",
      " 'MATCHED DRIVES' can be a CDROM or a Hard Drive. (ie: LMP)"}},
    {FormWindow::path, 2, 26, 3,
     {" Enter in the DRIVE:\\PATH\\NAME of your BBS's ZipComment (LOGO).",
      " (ie: D:\\UTILS\\COMMENT.TXT)", {}}},
    {FormWindow::path, 3, 26, 13,
     {" Enter the DRIVE:\\PATH\\NAME of the ADvertisement file that you want",
      " Pinwex to insert in .ZIP and .ARJ file formats (if enabled).",
      " (ie: D:\\UTILS\\ADFILE.TXT"}},
    {FormWindow::path, 4, 26, 5,
     {" Enter the DRIVE:\\PATH\\NAME of your PCBoard's Caller Log FIle.",
      " (ie: C:\\PCB\\MAIN\\CALLER)", " NOTE: For MultiNode Systems, do NOT add a Node Number!"}},
    {FormWindow::path, 5, 26, 4,
     {" Enter the DRIVE:\\PATH of your TEMP directory for Pinwex.",
      " This MUST be a unique directory as Pinwex will remove ALL files",
      " from this directory! (ie: F:\\TEMP)"}},
    {FormWindow::path, 6, 26, 14,
     {" Enter the DRIVE:\\PATH\\NAME of the GIF EXTENTION file to be inserted",
      " in the .GIF files if enabled. This CANNOT be a normal TEXT file!",
      " (ie: D:\\UTILS\\GIFCOM.EXT)"}},
    {FormWindow::toggles, 0, 26, node_count_question,
     {" Enter the number of Nodes that you are currently running.", " (ie: 3)", {}}},
    {FormWindow::toggles, 1, 26, 7,
     {" Enter a 'Y' (without quotes) if you wish Pinwex process files that",
      " are in the .ARJ format or 'N' if you wish to By-Pass .ARJ Support.", " (ie: Y)"}},
    {FormWindow::toggles, 2, 26, 8,
     {" Enter a 'Y' (without quotes) if you wish Pinwex to process files that",
      " are in the .GIF format or 'N' if not. NOTE: You MUST have CPASTE.EXE",
      " to add a GIF Comment for this feature to work. See PINWEX.DOC!"}},
    {FormWindow::toggles, 3, 26, 9,
     {" Enter a 'Y' (without quotes) if you wish Pinwex to process files that",
      " are in the .ZIP format or 'N' if you wish to By-Pass .ZIP Support.", " (ie: Y)"}},
    {FormWindow::toggles, 4, 26, 10,
     {" Enter a 'Y' if you want Pinwex to insert an ADvertisement file into",
      " the file formats (.ZIP & .ARJ) that you have toggled on.", " (ie: Y)"}},
    {FormWindow::toggles, 0, 60, 11,
     {" Enter a 'Y' is you want Pinwex to copy ANY file from the MATCHED",
      " drives to the TEMP directory. Having this feature enabled, will",
      " increae the transfer times and redeuce network traffic!"}},
    {FormWindow::toggles, 1, 59, 12,
     {" Enter in either BIOS or DIRECT. DIRECT Screen writes are MUCH faster",
      " and will increase the speed at which Pinwex can perform. However, you",
      " may need to use BIOS if you encounter 'Bleed-Thru' under DESQview."}},
}};
// clang-format on

// The line table's entry for a typed question.
constexpr const config::LineSpec& line_of(const Question& q) {
  return config::lines[static_cast<std::size_t>(q.line - 1)];
}

// Every typed question fills its own line, and the fourteen together
// fill every line the sysop types (all but the multinode letter and DSZ).
constexpr bool questions_cover_typed_lines() {
  std::array<int, config::line_count + 1> seen{};
  for (const Question& q : questions) {
    if (q.line == node_count_question) continue;
    if (line_of(q).setup_limit == 0 || ++seen[static_cast<std::size_t>(q.line)] != 1) return false;
  }
  for (const config::LineSpec& l : config::lines) {
    if ((l.setup_limit != 0) != (seen[static_cast<std::size_t>(l.number)] == 1)) return false;
  }
  return true;
}
static_assert(questions_cover_typed_lines());

// Texts of the closing steps, in the help window.
inline constexpr std::string_view creating_config_text =
    " Creating PINWEX.CFG in the current directory...";
inline constexpr std::string_view creating_dirs_text = " Creating TEMP directory(ies)...";
inline constexpr std::string_view press_key_text = "      Press any key to exit!:";
inline constexpr std::string_view config_failed_text = "Error Creating PINWEX.CFG..Exiting!";
// When the keys run out before the last answer (the terminal hung up,
// standard input ended), no half-answered form may replace a good file.
inline constexpr std::string_view input_ended_text =
    "Keyboard input ended..PINWEX.CFG not written!";

}  // namespace setup
