#include "platform/dos/host_path.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

namespace dos {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool exists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

// The entry of `dir` that matches `name` without regard to case, first in
// sorted order; nothing when there is none.
std::optional<std::string> case_blind_entry(const std::string& dir, std::string_view name) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return std::nullopt;
  std::vector<std::string> found;
  while (const dirent* e = ::readdir(d)) {
    if (same_name_ignoring_case(e->d_name, name)) found.emplace_back(e->d_name);
  }
  ::closedir(d);
  if (found.empty()) return std::nullopt;
  return *std::min_element(found.begin(), found.end());
}

std::string join(const std::string& base, std::string_view comp) {
  if (base.empty()) return std::string(comp);
  if (base.back() == '/') return base + std::string(comp);
  return base + "/" + std::string(comp);
}

}  // namespace

bool same_name_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && lower(a) == lower(b);
}

bool is_nul(std::string_view p) {
  if (!p.empty() && p.back() == ':') p.remove_suffix(1);
  return same_name_ignoring_case(p, "nul");
}

std::optional<std::string> host_path(std::string_view dos_path) {
  // A DOS path ends at its first NUL, as the C string it was. Past it the
  // system would cut the host path anyway, after the case-blind lookup had
  // compared the whole text: L:\FILE.ZIP<NUL>x would open FILE.ZIP while
  // l:\file.zip<NUL> found nothing.
  dos_path = dos_path.substr(0, dos_path.find('\0'));
  if (is_nul(dos_path)) return std::string("/dev/null");
  if (!dos_path.empty() && dos_path.front() == '/') return std::string(dos_path);

  std::string base;  // empty: the current directory
  std::string_view rest = dos_path;
  if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
    const std::string var = std::string("DOSDRIVE_") + letter;
    const char* root = std::getenv(var.c_str());
    if (root == nullptr || *root == '\0') return std::nullopt;
    base = root;
    rest.remove_prefix(2);
  } else if (!rest.empty() && (rest.front() == '\\')) {
    base = "/";  // a rooted path without a drive: the host root
  }

  // Walk the components, looking each up case-blind while the folders exist.
  bool looking = true;
  std::string out = base;
  std::size_t i = 0;
  while (i <= rest.size()) {
    std::size_t j = rest.find_first_of("\\/", i);
    if (j == std::string_view::npos) j = rest.size();
    const std::string_view comp = rest.substr(i, j - i);
    i = j + 1;
    if (comp.empty() || comp == ".") continue;
    if (comp == "..") {
      out = join(out, comp);
      continue;
    }
    std::string next = join(out, comp);
    if (looking && !exists(next)) {
      if (auto entry = case_blind_entry(out, comp)) {
        next = join(out, *entry);
      } else {
        looking = false;  // nothing further down can exist
      }
    }
    out = std::move(next);
  }
  if (out.empty()) out.push_back('.');
  return out;
}

}  // namespace dos
