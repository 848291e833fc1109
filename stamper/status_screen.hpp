#pragma once
// The node's status screen: banner with the current step, configuration
// panel and the scrolling file list. Console messages land where the
// display's cursor stands, so whoever prints one first makes the file
// list active.
#include <string>

#include "platform/video/window.hpp"
#include "stamper/codes.hpp"
#include "stamper/options.hpp"

namespace stamper {

// The sysop's choice of where the status screen goes (video::screen_target
// reads its value).
inline constexpr const char* screen_variable = "PINWEX_SCREEN";

class StatusScreen {
 public:
  void draw(const Options& options);
  void fill_panel(const Options& options);
  void perform(Step step);
  void w1out(StatusWord word);
  // Shows the label and ends the file's row.
  void w2out(Label label);
  // The file's name at column 0 of its row.
  void show_file_name(const std::string& fname);
  // " Total Files Processed - %d " on the list's last row.
  void show_total(int count);
  // Makes the file list the active window, so that console messages land
  // in it. Does nothing before the screen is drawn.
  void activate_file_list();
  // End of a single-file run: cursor below the windows.
  void end_single_run();

 private:
  video::WINDOW w1_ = 0;  // banner and step
  video::WINDOW w2_ = 0;  // configuration panel
  video::WINDOW w3_ = 0;  // file list
};

}  // namespace stamper
