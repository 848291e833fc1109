#pragma once
// The display the program draws on: the controlling terminal when there is
// one, with its size, whether it shows colours, and where console text
// goes. For pinwex's node screen the sysop may name another terminal or
// none, and the screen is never drawn on the caller's line.
#include <memory>
#include <string>

#include "platform/video/terminal_writer.hpp"

namespace video {

// Where console text (standard output of the old program) goes.
enum class ConsoleRoute {
  standard_output,  // straight to descriptor 1
  screen,           // through the screen model, at the hardware cursor
  standard_error,   // descriptor 1 is the caller's line
  nowhere,          // descriptors 1 and 2 are both the caller's line
};

struct Display {
  int fd = -1;    // the terminal drawn on, or -1: headless
  int rows = 25;  // the terminal's rows (25 when unknown)
  bool monochrome = false;
  bool stdout_is_display = false;  // fd 1 is the same terminal device
  ConsoleRoute console = ConsoleRoute::standard_output;
};

// Where the node's status screen goes, as the sysop's setting `value`
// says (null when unset): unset, empty or "tty" the
// controlling terminal; "none" nowhere (headless); anything else is the
// path of a terminal device, such as a sysop's monitoring terminal.
struct ScreenTarget {
  enum class Kind { controlling_terminal, device, none };
  Kind kind = Kind::controlling_terminal;
  std::string path;  // for Kind::device
};
ScreenTarget screen_target(const char* value);

// Console text goes through the screen when the screen is drawn on
// standard output's terminal, else to standard output; it never goes to
// the caller's line: when standard output is that line it goes to the
// drawn screen, else to standard error, else nowhere.
ConsoleRoute console_route(bool drawn, bool stdout_is_display, bool stdout_is_caller,
                           bool stderr_is_caller);

// Opens /dev/tty (without making it the controlling terminal of anyone
// else) and finds out what it can show.
Display open_display();

// The node's screen: opened where `target` says, except that a terminal
// that is the caller's line (`caller_fd`, -1 when no line is open) is
// never drawn on; the display is then headless. A named device that
// cannot be opened or is not a terminal leaves the display headless too,
// and the cause goes to the sysop's diagnostics.
Display open_node_display(const ScreenTarget& target, int caller_fd);

// No screen drawn; console text routed as console_route says for that.
Display headless_display(int caller_fd);

// The terminal shows colours: TERM is set and not "dumb", and "tput colors"
// reports 8 or more (when tput cannot tell, names of monochrome terminal
// types are recognised).
bool terminal_has_colours();

// Writes everything to a descriptor, retrying short writes. A terminal
// that went away makes later writes no-ops, never an error for the caller.
class FdSink : public Sink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  void write(const char* data, std::size_t size) override;

 private:
  int fd_;
  bool broken_ = false;
};

}  // namespace video
