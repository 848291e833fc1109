#include "stamper/caller_log.hpp"

#include <array>
#include <string_view>

#include "common/text.hpp"
#include "platform/dos/clock.hpp"
#include "platform/dos/file.hpp"
#include "platform/dos/path_check.hpp"
#include "platform/host/diagnostics.hpp"
#include "platform/host/record_append.hpp"
#include "stamper/console.hpp"

namespace stamper {

namespace {

// Entry texts by code; index 0 is unused.
constexpr std::array<std::string_view, 11> cal = {
    "",
    "      Pinwex: Total Files Processed - ",
    "      Pinwex: Total Elapsed Time - ",
    "      Pinwex: ERROR Opening PCBDSZ.LST-Aborted",
    "      Pinwex: ERROR Reading PCBDSZ.LST-Aborted",
    "      Pinwex: ERROR Creating PINWEX.LST-Aborted",
    "      Pinwex: ERROR Writing to PINWEX.LST-Aborted",
    "      Pinwex: ERROR Opening/Reading PCBOARD.SYS",
    "      Pinwex: ERROR Opening .CFG File",
    "      Pinwex: ERROR Opening .GIF File",
    "      Pinwex: ERROR Opening GIFCOM.EXT file",
};

constexpr std::size_t text_width = 62;

}  // namespace

std::int16_t elapsed_seconds(std::int32_t start, std::int32_t stop) {
  // The difference wraps as 32-bit arithmetic did; computed unsigned so
  // that the wrap is defined.
  const auto ticks = static_cast<std::int32_t>(static_cast<std::uint32_t>(stop) -
                                               static_cast<std::uint32_t>(start));
  const auto whole = static_cast<long long>(static_cast<double>(ticks) / dos::ticks_per_second);
  // Kept in 16 bits, wrapping as the old integer did (a run of over nine
  // hours); the conversion through uint16_t keeps it defined.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(whole & 0xFFFF));
}

std::string caller_record(LogCode mes, int i, int seconds) {
  const int code = static_cast<int>(mes);
  if (code < 1 || code >= static_cast<int>(cal.size())) return {};
  std::string line(cal[static_cast<std::size_t>(code)]);
  if (mes == LogCode::files_processed) line += std::to_string(i);
  if (mes == LogCode::elapsed_time) line += std::to_string(seconds) + " seconds";
  // No text comes near 62 characters; a longer one would be cut.
  return text::strsetsz(line, text_width) + "\r\n";
}

void caller(const Run& run, LogCode mes, LogWriteText summary, int i) {
  if (!run.opts.log_on) return;
  host::Failure why;
  auto log = dos::File::open(run.cfg.cl, dos::Mode::append_existing, why);
  if (!log) {
    host::diagnose("opening the Caller Log " + run.cfg.cl, why);
    console("Error opening Caller Log-Bypassing");
    return;
  }
  const int seconds =
      mes == LogCode::elapsed_time ? elapsed_seconds(run.start, dos::clock_ticks()) : 0;
  const std::string record = caller_record(mes, i, seconds);
  if (record.empty()) return;

  // O_APPEND alone keeps nodes of one host apart; nodes on other hosts
  // sharing the folder over a network filesystem are kept apart by the
  // lock, which also makes their view of the file's end current. Held
  // only for this one write, and given up on after a while: a record
  // written unlocked is better than a node that hangs.
  const bool locked = log->lock(host::record_lock_wait_ms);
  const std::int64_t before = log->size();
  const long written = log->write(record);
  if (written != static_cast<long>(record.size())) {
    // A torn record would shift every later record of the log off its
    // 64-byte boundary: take ours back when nothing followed it.
    if (written > 0 && before >= 0 && log->size() == before + written) log->truncate(before);
    host::diagnose(
        "writing to the Caller Log " + run.cfg.cl,
        host::Failure::of_errno(host::Failure::Kind::write_failed, log->last_error(), run.cfg.cl));
    console(summary == LogWriteText::summary ? "Error writing to Caller Log-ByPassing\n"
                                             : "Error writing to CallerLog - ByPassing\n");
  }
  if (locked) log->unlock();
}

}  // namespace stamper
