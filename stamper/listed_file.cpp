#include "stamper/listed_file.hpp"

#include "common/node_temp.hpp"
#include "common/text.hpp"
#include "platform/dos/path_parts.hpp"

namespace stamper {

ListedFile listed_file(const Run& run, std::string line) {
  ListedFile f;
  f.matched = on_matched_drive(run.opts, line);
  f.path = text::trimmed(line);
  f.listed = std::move(line);
  f.name = std::string(dos::name_part(f.path));
  f.temp_folder = node_temp::directory(run.cfg.td, run.mn);
  f.copy = node_temp::file_path(run.cfg.td, run.mn, f.name);
  f.passed_from = f.matched && copier(run.opts) == Copier::list ? f.copy : f.path;
  return f;
}

}  // namespace stamper
