#pragma once
// What lrzsz says about each file, read from its verbose report (-vv on
// standard error) as it arrives. lrzsz writes, per file:
//
//   sz, sb:  "Sending: NAME", progress, then "Bytes Sent:%7ld   BPS:%ld"
//            (no "/total") once the file's last byte was acknowledged
//   sx:      "Sending NAME, N blocks: ...", the same closing line
//   rz, rb:  "Receiving: NAME", then "Bytes received: N/ N   BPS:%ld"
//            (no "ETA") once the whole file is written
//   rx:      "rx: ready to receive NAME", then "Transfer complete"
//
// and "Retry N: ..." for every error it recovered from, "skipped: NAME"
// when the receiver declined a file, "Carrier Lost", "Receiver
// Cancelled" / "got ZCAN" / "Sender Canceled", "cannot open NAME". The
// closing line is printed only after the file went through whole, so it
// is the evidence that a file was sent; nothing is assumed from the exit
// status of a batch alone. Pieces are split at CR and LF.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dsz {

struct FileReport {
  std::string name;        // as lrzsz printed it
  bool complete = false;   // the closing line was seen
  bool skipped = false;    // the receiver declined it
  std::int64_t bytes = 0;  // from the closing line, or the last progress line
  std::int64_t total = 0;  // receive: the size the sender announced
  std::int64_t bps = 0;    // bytes per second, from the closing line
  int retries = 0;
};

class ReportReader {
 public:
  void feed(std::string_view bytes);
  // The report has ended: a last piece without a line end counts too.
  void finish();

  const std::vector<FileReport>& files() const { return files_; }
  bool carrier_lost() const { return carrier_lost_; }
  bool cancelled() const { return cancelled_; }
  bool said_complete() const { return said_complete_; }
  // Names lrzsz could not open, as it printed them.
  const std::vector<std::string>& not_opened() const { return not_opened_; }

 private:
  void piece(std::string_view text);
  FileReport* current() { return files_.empty() ? nullptr : &files_.back(); }

  std::string partial_;
  std::vector<FileReport> files_;
  std::vector<std::string> not_opened_;
  bool carrier_lost_ = false;
  bool cancelled_ = false;
  bool said_complete_ = false;
};

}  // namespace dsz
