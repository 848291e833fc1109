#include "stamper/download_list.hpp"

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/file.hpp"
#include "platform/dos/folder_listing.hpp"
#include "platform/dos/path_check.hpp"
#include "stamper/arj_one_pass.hpp"
#include "stamper/file_routing.hpp"
#include "stamper/temporary_copy.hpp"

namespace stamper {

std::string list_entry(std::string line) {
  const std::size_t nul = line.find('\0');
  if (nul != std::string::npos) line.resize(nul);
  return line;
}

bool multi(Node& node) {
  const Run& run = node.run;
  Reporter& reporter = node.reporter;
  host::Failure why;
  // Two lists whose names differ only in case: one is the BBS's, the
  // other was put there by someone else (a caller's upload into the node
  // folder). Which is which cannot be told (dates and sizes are the
  // uploader's to choose), so neither is read.
  const std::vector<std::string> lists = dos::case_blind_matches("", "pcbdsz.lst");
  std::optional<dos::TextReader> list;
  if (lists.size() > 1) {
    std::string names;
    for (const std::string& n : lists) names += (names.empty() ? "" : ", ") + n;
    why = host::Failure{host::Failure::Kind::refused, EEXIST, 0,
                        names + " (names that differ only in case)"};
  } else {
    list = dos::TextReader::open("pcbdsz.lst", why);
  }
  if (!list) {
    reporter.report(download_list_unopened(std::move(why)));
    return false;
  }
  TempFolders folders;
  int count = 0;
  while (!list->at_end()) {
    reporter.perform(step_reading_list);
    const std::string line = list->read_line();
    if (list->failed()) {
      // A read error ends the list: what was read so far is handled.
      reporter.report(download_list_unread(
          host::Failure::of_errno(host::Failure::Kind::read_failed, list->error(), "pcbdsz.lst")));
      break;
    }
    // Something read is an entry, even a line that a NUL makes empty.
    if (!line.empty()) {
      reporter.report(single(run, listed_file(run, list_entry(line), folders), reporter));
      ++count;
    }
  }
  node.screen.show_total(count);
  reporter.log(LogCode::files_processed, LogWriteText::summary, count);
  reporter.console("\n");
  return true;
}

Outcome single(const Run& run, const ListedFile& file, Progress& progress) {
  if (file.matched) {
    if (copier(run.opts) == Copier::list) {
      const std::optional<dos::Composer> stamping = arj_stamping_copy(run, file);
      if (auto failed =
              stamping ? copyf(run, file, progress, *stamping) : copyf(run, file, progress)) {
        progress.file_line(file.name);
        return *failed;
      }
    }
    return checkext(run, file, progress);
  }
  progress.file_name(file.name);
  progress.file_line(file.name);
  progress.perform(step_copying_original_path);
  return finished(word_not_matched, label_bypassed, file.path);
}

}  // namespace stamper
