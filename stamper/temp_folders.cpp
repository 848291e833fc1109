/*
 * TempFolders counts the copies of each name in one run, comparing names without regard to case.
 * The first copy of a name goes into the node TEMP directory, and each later one goes into a
 * folder numbered with its count.
 */
#include "stamper/temp_folders.hpp"

#include "common/node_temp.hpp"
#include "platform/dos/host_path.hpp"

namespace stamper {

TempFolders::Folder TempFolders::next(const Run& run, std::string_view name) {
  int* copies = nullptr;
  // If a name is not found, it is added with a count of 0. For example, "A.ZIP" and then "a.zip"
  // raise one count to 2, so the second copy gets folder "2", marked numbered.
  for (auto& [seen, n] : copies_) {
    if (dos::same_name_ignoring_case(seen, name)) copies = &n;
  }
  if (!copies) copies = &copies_.emplace_back(std::string(name), 0).second;
  ++*copies;
  const std::string node_folder = node_temp::directory(run.cfg.td, run.mn);
  if (*copies == 1) return {node_folder, false};
  return {node_temp::file_path(run.cfg.td, run.mn, std::to_string(*copies)), true};
}

}  // namespace stamper
