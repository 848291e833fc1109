#pragma once
// Everything the caller sees: messages built and queued on the node's
// serial port, with ANSI colours when the caller's graphics flag is Y.
#include "stamper/run.hpp"

namespace stamper {

// Allocates the port record and opens the port argument 4 names: COM2
// when it holds a 2, COM1 when it holds a 1 (with both, COM1 only);
// none otherwise, and then nothing is ever sent. The node's screen is
// then placed off that line.
void open_port(Run& run);
// Closes the port, putting the line back as it was found.
void close_port();

void send_greeting(const Run& run);
void send_headers(const Run& run);
// The file's name in 17 columns, then "Working...", no line end.
void send_file_line(const Run& run);
// Ten backspaces, then "Processed".
void finish_file_line(const Run& run);
void send_closing(const Run& run);

}  // namespace stamper
