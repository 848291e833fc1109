/*
 * Reads a host folder's entry names with opendir and readdir, then keeps only the case-blind
 * matches of a name and sorts them, so the first is the one lookups take.
 */
#include "platform/dos/folder_listing.hpp"

#include <dirent.h>

#include <algorithm>

#include "platform/dos/host_path.hpp"

namespace dos {

bool list_folder(const std::string& dir, std::vector<std::string>& names) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return false;
  // Cleared only after opendir succeeds, so on failure the caller's vector is left as it was.
  names.clear();
  while (const dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
  ::closedir(d);
  return true;
}

std::vector<std::string> case_blind_matches(const std::string& dir, std::string_view name) {
  std::vector<std::string> found;
  if (!list_folder(dir, found)) return {};
  std::erase_if(found,
                [&](const std::string& entry) { return !same_name_ignoring_case(entry, name); });
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace dos
