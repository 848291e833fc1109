/*
 * Writes a message to the screen's console as given; with no screen, it ends each message's line
 * itself.
 */
#include "stamper/console.hpp"

#include <string>

#include "platform/video/window.hpp"

namespace stamper {

void console(std::string_view text) {
  if (video::console_on_screen()) {
    video::console_write(text);
    return;
  }
  static bool line_ended_here = false;  // the last message's line end was ours
  // A message starting with a line end right after one this function added loses that line end, so
  // the line end is not doubled.
  if (line_ended_here && !text.empty() && text.front() == '\n') text.remove_prefix(1);
  line_ended_here = !text.empty() && text.back() != '\n';
  if (line_ended_here) {
    video::console_write(std::string(text) + "\n");
  } else if (!text.empty()) {
    video::console_write(text);
  }
}

}  // namespace stamper
