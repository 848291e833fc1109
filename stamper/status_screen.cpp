/*
 * StatusScreen draws three windows: banner and step (w1_), configuration panel (w2_) and file list
 * (w3_). draw must come first, because every other method activates one of those handles. Each
 * method activates its window before writing, so calls can interleave. A file's row is built left
 * to right: show_file_name at column 0, w1out at status_column, then w2out at label_column, whose
 * newline starts the next row. entry maps a code to table text, giving "" for any code out of
 * range.
 */
#include "stamper/status_screen.hpp"

#include <array>
#include <string_view>

#include "platform/video/window.hpp"
#include "stamper/console.hpp"

namespace stamper {

namespace {

// Step texts, shown by perform().
constexpr std::array<std::string_view, 10> fun = {
    "Copying File to TEMP Directory",
    "Reading PCBDSZ.LST File",
    "Inserting LOGO in archive",
    "Inserting AD File in archive",
    "Writing to Callers Log",
    "Pasting Extension on GIF file",
    "Writing New path of file to PINWEX.LST",
    "Copying ORGINAL path of file to PINWEX.LST",
    "Scanning GIF for Extensions",
    "Scanning GIF for 'Padding'",
};

// Status words, shown by w1out(). Every word is at least as long as
// "Working..." so that it covers it; 7 to 9 are ours.
constexpr std::array<std::string_view, 10> wo = {
    "Working...",           "Completed ",           "Not on MATCHED Drive", "GIF Support Disabled",
    "ARJ Support Disabled", "ZIP Support Disabled", "CD-HD Disabled",       "Copy Failed",
    "Stamp Failed",         "GIF Not Stamped",
};

// Result labels, shown by w2out(); codes 0 and 1 are not used.
constexpr std::array<std::string_view, 6> pcd = {
    "", "", " LOGO/FILE", "   LOGO", " By-Passed", "   MOVED",
};

// The order matches the rows fill_panel writes: label i is on row i.
constexpr std::array<std::string_view, 8> panel_labels = {
    "Copy All CD - HD:\n",  " .ARJ Logo Insert:\n", " .ARJ File Insert:\n", " .GIF Logo Insert:\n",
    " .ZIP Logo Insert:\n", " .ZIP File Insert:\n", " CallerLog Toggle:\n", " Video Mode      :\n",
};

constexpr std::string_view banner = "        PINWEX v2.25   Download stamper for PCBoard";

// Columns of the file list.
constexpr int status_column = 14;
constexpr int label_column = 35;
// A name longer than this would run into the status column; names are held
// whole, so the row shows only their beginning.
constexpr std::size_t shown_name = 13;

constexpr int attr_white = 0x0F;
constexpr int attr_banner = 0x4F;
constexpr int attr_panel = 0x1F;
constexpr int attr_step = 0x0A;
constexpr int attr_word = 0x0C;
constexpr int attr_label = 0x0E;
constexpr int attr_on = 0x1E;
constexpr int attr_off = 0x14;
constexpr int attr_mode = 0x15;

// A code outside 0..N-1 gives an empty text: for a table of 10, both -1 and 10 show nothing.
template <std::size_t N>
std::string_view entry(const std::array<std::string_view, N>& table, int code) {
  return code >= 0 && static_cast<std::size_t>(code) < N ? table[static_cast<std::size_t>(code)]
                                                         : "";
}

// Moves to `col` of the row where the display's cursor stands in w3.
void to_column_of_cursor_row(int col) {
  // Only the row is kept, so a row's later parts are written at fixed columns wherever earlier
  // text ended.
  int row = 0, cur = 0;
  video::wreadcur(&row, &cur);
  video::wgotoxy(row, col);
}

}  // namespace

// draw ends with w3_ active, so console messages printed next land in the file list.
void StatusScreen::draw(const Options& options) {
  video::videoinit();
  video::setvparam(options.direct_video ? video::output_direct : video::output_bios);

  w1_ = video::wopen(4, 4, 9, 75, 3, attr_white, attr_banner);
  video::wprintf(banner);
  video::wtitle(" Compiled 04/10/92 10:58 ", 3, 0x09);

  w2_ = video::wopen(12, 1, 23, 28, 3, attr_white, attr_panel);
  video::wtitle("[ Configuration ]", 1, attr_label);
  // Each label ends in "\n", so starting at row 0, column 1 puts label i on row i.
  video::wgotoxy(0, 1);
  for (std::string_view label : panel_labels) video::wprintf(label);

  w3_ = video::wopen(12, 30, 23, 78, 3, attr_white, attr_white);
  video::wtitle("[Filename     Status               Processed  ]", 2, 0x71);

  video::wactiv(w1_);
  // The line on row 2 separates the banner from row 3, where perform writes the step.
  video::whline(2, 0, 71, 0, attr_white);
  video::wgotoxy(3, 0);
  video::wtextattr(attr_white);
  // This prefix is 22 characters long, so the step text written at column 23 follows it after one
  // blank.
  video::wprintf("  Performing Function:");
  video::wclreol();
  video::wactiv(w3_);
}

// Column 19 lies past the longest label, which ends at column 17.
void StatusScreen::fill_panel(const Options& options) {
  const auto on_off = [](int row, bool on) {
    video::wgotoxy(row, 19);
    video::wtextattr(on ? attr_on : attr_off);
    video::wprintf(on ? "On" : "Off");
  };
  const Options& o = options;
  video::wactiv(w2_);
  on_off(0, o.copy_all);
  on_off(1, o.arj);
  // An AD row shows "On" only when its archive format is on as well.
  on_off(2, o.arj && o.ad);
  on_off(3, o.gif);
  on_off(4, o.zip);
  on_off(5, o.zip && o.ad);
  on_off(6, o.log_on);
  video::wgotoxy(7, 19);
  video::wtextattr(attr_mode);
  video::wprintf(o.direct_video ? "DIRECT" : "BIOS");
}

// Clearing to the end of the row removes a longer earlier step text before the new one is written.
void StatusScreen::perform(Step mes) {
  video::wactiv(w1_);
  video::wtextattr(attr_step);
  video::wgotoxy(3, 23);
  video::wclreol();
  video::wprintf(entry(fun, mes));
}

// No newline here, so w2out can still finish the same row.
void StatusScreen::w1out(StatusWord tag) {
  video::wactiv(w3_);
  video::wtextattr(attr_word);
  to_column_of_cursor_row(status_column);
  video::wprintf(entry(wo, tag));
}

void StatusScreen::w2out(Label tag) {
  video::wactiv(w3_);
  video::wtextattr(attr_label);
  to_column_of_cursor_row(label_column);
  video::wprintf(std::string(entry(pcd, tag)) + "\n");
}

void StatusScreen::show_file_name(const std::string& fname) {
  // A 20-character name shows its first 13 characters, and the name passed in is not changed.
  std::string shown = fname.substr(0, shown_name);
  // A control character in a host file name must not move the cursor.
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 32) c = '?';
  }
  video::wactiv(w3_);
  video::wtextattr(attr_white);
  to_column_of_cursor_row(0);
  video::wprintf(shown);
}

void StatusScreen::show_total(int count) {
  video::wactiv(w3_);
  video::wtextattr(attr_banner);
  // The total is written at row 9 of the list.
  video::wgotoxy(9, 10);
  video::wprintf(" Total Files Processed - " + std::to_string(count) + " ");
}

void StatusScreen::activate_file_list() {
  // w3_ is still 0 before draw, so messages before then go wherever the display's cursor is.
  if (w3_ != 0) video::wactiv(w3_);
}

// After row 9, two newlines leave the cursor below the list for what the program prints next.
void StatusScreen::end_single_run() {
  video::wactiv(w3_);
  video::wgotoxy(9, 0);
  console("\n\n");
}

}  // namespace stamper
