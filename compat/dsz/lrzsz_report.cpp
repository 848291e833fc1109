#include "compat/dsz/lrzsz_report.hpp"

#include <charconv>

namespace dsz {

namespace {

bool starts(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool has(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string_view skip_blanks(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  return t;
}

// The number at the front of `t` (after blanks); `t` moves past it.
bool take_number(std::string_view& t, std::int64_t& n) {
  t = skip_blanks(t);
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  if (ec != std::errc() || end == t.data()) return false;
  t.remove_prefix(static_cast<std::size_t>(end - t.data()));
  return true;
}

// "BPS:1234" somewhere after the counts.
std::int64_t bps_of(std::string_view t) {
  const std::size_t at = t.find("BPS:");
  std::int64_t n = 0;
  if (at == std::string_view::npos) return 0;
  t.remove_prefix(at + 4);
  return take_number(t, n) ? n : 0;
}

}  // namespace

void ReportReader::feed(std::string_view bytes) {
  for (char c : bytes) {
    if (c == '\r' || c == '\n') {
      piece(partial_);
      partial_.clear();
    } else {
      partial_ += c;
    }
  }
}

void ReportReader::finish() {
  piece(partial_);
  partial_.clear();
}

void ReportReader::piece(std::string_view text) {
  text = skip_blanks(text);
  if (text.empty()) return;
  FileReport* file = current();
  if (starts(text, "Sending: ") || starts(text, "Receiving: ")) {
    const std::string_view name = text.substr(text.find(": ") + 2);
    // YMODEM's batch ends with an empty file name: no file.
    if (!skip_blanks(name).empty()) files_.push_back(FileReport{std::string(name)});
  } else if (starts(text, "Sending ") && has(text, " blocks: ")) {
    // sx: "Sending NAME, N blocks: Give your local XMODEM receive ..."
    const std::string_view rest = text.substr(8);
    const std::size_t comma = rest.rfind(", ", rest.find(" blocks: "));
    files_.push_back(FileReport{std::string(rest.substr(0, comma))});
  } else if (has(text, ": ready to receive ")) {
    const std::string_view name = text.substr(text.find(": ready to receive ") + 19);
    files_.push_back(FileReport{std::string(name)});
  } else if (starts(text, "Bytes Sent:")) {
    std::string_view t = text.substr(11);
    std::int64_t n = 0;
    // Progress lines read "Bytes Sent: N/ TOTAL"; the closing one has no
    // total. A file that fails part way is known by its last progress.
    if (file && !file->complete && take_number(t, n)) {
      file->bytes = n;
      if (!starts(skip_blanks(t), "/")) {
        file->complete = true;
        file->bps = bps_of(t);
      }
    }
  } else if (starts(text, "Bytes received:")) {
    std::string_view t = text.substr(15);
    std::int64_t n = 0;
    std::int64_t total = 0;
    if (file && !file->complete && take_number(t, n) && starts(skip_blanks(t), "/")) {
      file->bytes = n;  // so far; whole only on the closing line
      t = skip_blanks(t).substr(1);
      if (!has(t, "ETA") && take_number(t, total) && n == total) {
        file->complete = true;
        file->bytes = n;
        file->total = total;
        file->bps = bps_of(t);
      }
    }
  } else if (starts(text, "Retry ")) {
    if (file) ++file->retries;
  } else if (starts(text, "skipped: ") || has(text, ": receiver skipped") ||
             has(text, ": got ZSKIP")) {
    if (file) file->skipped = true;
  } else if (has(text, "Carrier Lost")) {
    carrier_lost_ = true;
  } else if (has(text, "Receiver Cancelled") || has(text, "got ZCAN") ||
             has(text, "Sender Canceled")) {
    cancelled_ = true;
  } else if (has(text, "Transfer complete")) {
    said_complete_ = true;
  } else if (has(text, ": cannot open ")) {
    // "sz: cannot open NAME: No such file or directory"
    std::string_view name = text.substr(text.find(": cannot open ") + 14);
    name = name.substr(0, name.rfind(": "));
    not_opened_.emplace_back(name);
  }
}

}  // namespace dsz
