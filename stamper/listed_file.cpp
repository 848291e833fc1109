#include "stamper/listed_file.hpp"

#include "common/node_temp.hpp"
#include "common/text.hpp"
#include "platform/dos/path_parts.hpp"

namespace stamper {

ListedFile listed_file(const Run& run, std::string line, TempFolders& folders) {
  ListedFile f;
  f.matched = on_matched_drive(run.opts, line);
  f.path = text::trimmed(line);
  f.listed = std::move(line);
  f.name = std::string(dos::name_part(f.path));
  // Only a file on a matched drive is ever copied: only it takes a name
  // among the run's copies.
  const TempFolders::Folder folder =
      f.matched ? folders.next(run, f.name)
                : TempFolders::Folder{node_temp::directory(run.cfg.td, run.mn), false};
  f.temp_folder = folder.path;
  f.numbered_folder = folder.numbered;
  f.copy = f.temp_folder + node_temp::separator(run.cfg.td) + f.name;
  f.passed_from = f.matched && copier(run.opts) == Copier::list ? f.copy : f.path;
  return f;
}

}  // namespace stamper
