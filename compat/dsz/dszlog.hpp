#pragma once
// DSZLOG: when the environment names a file, one line per file is appended
// to it, CR LF ended, in the layout BBS programs split on blanks:
//
//   z  46532 38400 bps 3324 cps   0 errors     0 1024 MPT110.ZIP -1
//
// status letter, bytes, line speed, characters per second, errors,
// flow-control stops, block length, the name, the sender's serial number.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host/control_chars.hpp"
#include "platform/host/failure.hpp"

namespace dsz {

struct LogEntry {
  char status = 'E';  // status_letter.hpp
  std::int64_t bytes = 0;
  long speed_bps = 0;
  std::int64_t cps = 0;
  int errors = 0;
  int flow_stops = 0;
  int block_length = 0;
  std::string name;
  // A name the BBS gave (a listed file, rx's FILE) is a DOS name, whose
  // code page 437 letters 0x80-0x9F its readers match byte for byte; a
  // name a caller chose (an upload's) has them as controls.
  host::LoneHighByte name_bytes = host::LoneHighByte::letter;
};

// One line, CR LF included.
std::string dszlog_line(const LogEntry& entry);

// Appends lines to the file DSZLOG names (a DOS or host path) as one
// locked record each (record_append.hpp: never through a symbolic link,
// regular files only), so that a line is never split by another node's.
// Off when DSZLOG is unset or empty.
class DszLog {
 public:
  DszLog();  // reads DSZLOG
  bool on() const { return !path_.empty(); }
  // False with the cause when the line could not be written.
  host::Failure append(const LogEntry& entry) const;

 private:
  std::string path_;
};

}  // namespace dsz
