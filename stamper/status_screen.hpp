#pragma once
// The node's status screen: banner with the current step, configuration
// panel and the scrolling file list.
#include <string>

#include "stamper/run.hpp"

namespace stamper {

// Step codes for perform().
enum Step : int {
  step_copying = 0,
  step_reading_list = 1,
  step_inserting_logo = 2,
  step_inserting_ad = 3,
  step_writing_log = 4,
  step_pasting_gif = 5,
  step_writing_new_path = 6,
  step_copying_original_path = 7,
  step_scanning_extensions = 8,
  step_scanning_padding = 9,
};

// Status-word codes for w1out(). Codes 7 to 9 are ours: they name work
// that could not be done, so that nothing shows "Completed " for it.
enum StatusWord : int {
  word_working = 0,
  word_completed = 1,
  word_not_matched = 2,
  word_gif_disabled = 3,
  word_arj_disabled = 4,
  word_zip_disabled = 5,
  word_cdhd_disabled = 6,
  word_copy_failed = 7,
  word_stamp_failed = 8,
  word_gif_unusable = 9,
};

// Result-label codes for w2out().
enum Label : int {
  label_logo_file = 2,
  label_logo = 3,
  label_bypassed = 4,
  label_moved = 5,
};

// Test seam: when set, w1out and w2out hand it every status word ('w')
// and result label ('l') before they show it. Never set by the programs.
using StatusProbe = void (*)(char kind, int code);
inline StatusProbe status_probe = nullptr;

void draw_status_screen(const Run& run);
void fill_panel(const Run& run);
void perform(int mes);
void w1out(int tag);
// Shows the label, ends the file's row, then lists the file with pwx().
void w2out(Run& run, int tag);
// gtfname's last step: the name at column 0 of the file's row.
void show_file_name(const std::string& fname);
// " Total Files Processed - %d " on the list's last row.
void show_total(int count);
// Makes the file list the active window, so that console messages land
// in it. Does nothing before the screen is drawn.
void activate_file_list();
// End of a single-file run: cursor below the windows.
void end_single_run();

}  // namespace stamper
