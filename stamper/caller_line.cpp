#include "stamper/caller_line.hpp"

namespace stamper {

// Placeholder until the serial kit lands: nothing reaches the caller.
void open_port(Run&) {}
void close_port() {}
void send_greeting(const Run&) {}
void send_headers(const Run&) {}
void send_file_line(const Run&) {}
void finish_file_line(const Run&) {}
void send_closing(const Run&) {}

}  // namespace stamper
