#include "stamper/caller_line.hpp"

#include <optional>
#include <string>

#include "common/text.hpp"
#include "platform/host/diagnostics.hpp"
#include "platform/host/terminal_identity.hpp"
#include "platform/serial/async.hpp"
#include "platform/video/window.hpp"

namespace stamper {

namespace {

constexpr const char* ared = "\x1b[31m";
constexpr const char* ayellow = "\x1b[33m";
constexpr const char* ablue = "\x1b[34m";
constexpr const char* amagenta = "\x1b[35m";
constexpr const char* awhite = "\x1b[37m";
constexpr const char* last = "\r\n";

// Columns of the name on a file line: "Working..." starts in column 18.
constexpr std::size_t name_columns = 17;

}  // namespace

// Every message is built from scratch and queued whole; a port that is
// not open refuses it, so nothing is sent without a port.
void CallerLine::send(const std::string& modem) {
  serial::async_txblk(&port_, modem.data(), static_cast<int>(modem.size()));
}

std::string CallerLine::coloured(const char* colour, const std::string& plain) const {
  return colours_ ? colour + plain : plain;
}

host::Failure CallerLine::open_port(std::string_view com) {
  serial::AllocRingBuffer(&port_, 4096, 2048, 1);
  // Each port's interrupt mask bit and vector, recorded as on DOS.
  host::Failure failed;
  std::string what = "opening the caller's line";
  if (const std::optional<int> n = serial::com_port_in_argument(com)) {
    what += " COM" + std::to_string(*n);
    if (serial::async_open(&port_, *serial::base_for_port(*n), *n == 1 ? 0x10 : 0x08,
                           *n == 1 ? 0x0C : 0x0B, "") != serial::open_ok) {
      failed = port_.failure;
    }
  } else {
    failed = host::Failure{host::Failure::Kind::refused, 0, 0,
                           "the COM port argument \"" + std::string(com) + "\" names no port"};
  }
  // The run goes on without a line, as it always could; the sysop learns why.
  if (failed) host::diagnose(what, failed);
  const int line = serial::async_line_fd(&port_);
  video::use_node_screen(line);
  // Decided while the line is open: it stays our standard error after the
  // close, and the caller must never read the sysop's complaints.
  static bool stderr_on_line = false;
  stderr_on_line = line >= 0 && host::same_place(2, line);
  host::diagnostics_stderr_is_caller([] { return stderr_on_line; });
  return failed;
}

void CallerLine::close_port() {
  serial::async_close(&port_);
}

void CallerLine::send_greeting() {
  send(std::string(last) + "One moment please, processing your transfer request..." + last + last);
}

void CallerLine::send_headers() {
  send(coloured(ared, std::string("Filename         Status") + last));
  send(std::string("------------     ---------------") + last);
}

void CallerLine::send_file_line(const std::string& fname) {
  std::string modem;
  if (colours_) {
    // The escape counts in the 22: the name still gets 17 columns.
    modem = text::strsetsz(awhite + fname, 22) + ayellow;
  } else {
    modem = text::strsetsz(fname, name_columns);
  }
  send(modem + "Working...");
}

void CallerLine::finish_file_line() {
  send(std::string(10, '\b'));
  send(coloured(ablue, std::string("Processed") + last));
}

void CallerLine::send_closing() {
  send(coloured(amagenta, std::string(last) + last + "Start your transfer NOW!" + last));
  send(coloured(awhite, std::string("CTRL-X Aborts") + last));
}

}  // namespace stamper
