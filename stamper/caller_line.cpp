#include "stamper/caller_line.hpp"

#include <string>

#include "common/text.hpp"
#include "platform/serial/async.hpp"
#include "platform/video/window.hpp"

namespace stamper {

namespace {

// The caller's port, allocated once at start and kept to the end of the
// program; its destructor puts the line back should the close be missed.
serial::ASYNC port;

constexpr const char* ared = "\x1b[31m";
constexpr const char* ayellow = "\x1b[33m";
constexpr const char* ablue = "\x1b[34m";
constexpr const char* amagenta = "\x1b[35m";
constexpr const char* awhite = "\x1b[37m";
constexpr const char* last = "\r\n";

// Columns of the name on a file line: "Working..." starts in column 18.
constexpr std::size_t name_columns = 17;

// Every message is built from scratch and queued whole; a port that is
// not open refuses it, so nothing is sent without a port.
void send(const std::string& modem) {
  serial::async_txblk(&port, modem.data(), static_cast<int>(modem.size()));
}

std::string coloured(const Run& run, const char* colour, const std::string& plain) {
  return run.colours() ? colour + plain : plain;
}

}  // namespace

void open_port(Run& run) {
  serial::AllocRingBuffer(&port, 4096, 2048, 1);
  if (run.com.find('2') != std::string::npos) {
    serial::async_open(&port, serial::com2_base, 0x08, 0x0B, "");
  }
  if (run.com.find('1') != std::string::npos) {
    // "12" names two ports for one record: the last named wins, and the
    // first is put back as found before the second is taken.
    serial::async_close(&port);
    serial::async_open(&port, serial::com1_base, 0x10, 0x0C, "");
  }
  video::use_node_screen(serial::async_line_fd(&port));
}

void close_port() { serial::async_close(&port); }

void send_greeting(const Run&) {
  send(std::string(last) + "One moment please, processing your transfer request..." + last + last);
}

void send_headers(const Run& run) {
  send(coloured(run, ared, std::string("Filename         Status") + last));
  send(std::string("------------     ---------------") + last);
}

void send_file_line(const Run& run) {
  std::string modem;
  if (run.colours()) {
    // The escape counts in the 22: the name still gets 17 columns.
    modem = text::strsetsz(awhite + run.fname, 22) + ayellow;
  } else {
    modem = text::strsetsz(run.fname, name_columns);
  }
  send(modem + "Working...");
}

void finish_file_line(const Run& run) {
  send(std::string(10, '\b'));
  send(coloured(run, ablue, std::string("Processed") + last));
}

void send_closing(const Run& run) {
  send(coloured(run, amagenta, std::string(last) + last + "Start your transfer NOW!" + last));
  send(coloured(run, awhite, std::string("CTRL-X Aborts") + last));
}

}  // namespace stamper
