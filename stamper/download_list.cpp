#include "stamper/download_list.hpp"

#include "common/text.hpp"
#include "platform/dos/file.hpp"
#include "platform/dos/host_path.hpp"
#include "stamper/caller_line.hpp"
#include "stamper/caller_log.hpp"
#include "stamper/console.hpp"
#include "stamper/file_routing.hpp"
#include "stamper/status_screen.hpp"
#include "stamper/temporary_copy.hpp"

namespace stamper {

bool multi(Run& run) {
  auto list = dos::TextReader::open("pcbdsz.lst");
  if (!list) {
    caller(run, 3, 0, 0);
    console("Error Opening PCBDSZ.LST");
    return false;
  }
  int count = 0;
  while (!list->at_end()) {
    perform(step_reading_list);
    run.sig = list->read_line();
    if (list->failed()) {
      // A read error ends the list: what was read so far is handled.
      caller(run, 4, 0, 0);
      console("Error Reading PCBDSZ.LST");
      break;
    }
    if (!run.sig.empty()) {
      single(run);
      ++count;
    }
  }
  show_total(count);
  caller(run, 1, 1, count);
  console("\n");
  return true;
}

void single(Run& run) {
  // A host path inside a drive's folder lies on that drive.
  char drive = run.sig.empty() ? '\0' : run.sig.front();
  if (drive == '/') drive = dos::drive_of(run.sig).value_or(drive);
  const bool matched = !run.sig.empty() && text::striocc(run.cfg.md, drive) > 0;
  if (matched) {
    if (text::toggle_on(run.cfg.cc)) {
      if (!copyf(run)) {
        send_file_line(run);
        copy_failed(run);
        return;
      }
    }
    checkext(run);
    return;
  }
  gtfname(run);
  send_file_line(run);
  perform(step_copying_original_path);
  w1out(word_not_matched);
  w2out(run, label_bypassed);
}

void pwx(Run& run) {
  auto list = dos::File::open("pinwex.lst", dos::Mode::append_create);
  if (list) {
    const std::int64_t before = list->size();
    const std::string line = dos::to_dos_text(run.sig + "\n");
    if (list->write(line) == static_cast<long>(line.size())) {
      list.reset();
      finish_file_line(run);
      return;
    }
    // A half-written entry would send DSZ after a path that is not there.
    if (before >= 0) list->truncate(before);
  }
  caller(run, 6, 0, 0);
  console("Error opening PINWEX.LST");
}

}  // namespace stamper
