#pragma once
// Everything the caller sees: messages built and queued on the node's
// serial port, with ANSI colours when the caller's graphics flag is Y.
#include <string>
#include <string_view>

#include "platform/host/failure.hpp"
#include "platform/serial/async.hpp"

namespace stamper {

class CallerLine {
 public:
  // Allocates the port record and opens the port argument 4 names
  // (serial::com_port_in_argument: COM1 when it holds a 1, else COM2 when
  // it holds a 2); none otherwise, and then nothing is ever sent. The node's screen is
  // then placed off that line. A port that does not open is recorded in
  // the diagnostics, and its cause returned.
  host::Failure open_port(std::string_view com);
  // Closes the port, putting the line back as it was found. The record's
  // destructor does the same should the close be missed.
  void close_port();
  // Colours are on for an upper-case Y only.
  void use_graphics_flag(std::string_view ansiyn) {
    colours_ = !ansiyn.empty() && ansiyn[0] == 'Y';
  }

  void send_greeting();
  void send_headers();
  // The file's name in 17 columns, then "Working...", no line end.
  void send_file_line(const std::string& fname);
  // Ten backspaces, then "Processed".
  void finish_file_line();
  void send_closing();

 private:
  void send(const std::string& modem);
  std::string coloured(const char* colour, const std::string& plain) const;

  serial::ASYNC port_;
  bool colours_ = false;
};

}  // namespace stamper
