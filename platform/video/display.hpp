#pragma once
// The display the program draws on: the controlling terminal when there is
// one, with its size, whether it shows colours, and whether standard
// output goes to it.
#include <memory>
#include <string>

#include "platform/video/terminal_writer.hpp"

namespace video {

struct Display {
  int fd = -1;    // /dev/tty, or -1: no terminal (headless)
  int rows = 25;  // the terminal's rows (25 when unknown)
  bool monochrome = false;
  bool stdout_is_display = false;  // fd 1 is the same terminal device
};

// Opens /dev/tty (without making it the controlling terminal of anyone
// else) and finds out what it can show.
Display open_display();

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
