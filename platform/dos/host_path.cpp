#include "platform/dos/host_path.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "platform/dos/folder_listing.hpp"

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

using Signature = FolderSignature;

}  // namespace

std::optional<FolderSignature> folder_signature(const std::string& dir) {
  struct stat st;
  if (::stat(dir.empty() ? "." : dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return std::nullopt;
  }
  return FolderSignature{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim};
}

namespace {

// Folder listings kept for the run: creating many files in one folder
// (a batch's TEMP) would otherwise list it once per file. A listing is
// used only while the folder's signature is the one it was read under.
class Listings {
 public:
  // The entry of `dir` that matches `name` without regard to case, first
  // in sorted order; nothing when there is none.
  std::optional<std::string> case_blind_entry(const std::string& dir, std::string_view name) {
    const auto sig = folder_signature(dir);
    if (!sig) return std::nullopt;
    const std::lock_guard<std::mutex> hold(mutex_);
    Listing& kept = kept_[dir];
    if (!kept.sig || !(*kept.sig == *sig)) {
      if (!read(dir, kept)) {
        kept_.erase(dir);
        return std::nullopt;
      }
      // Read after the signature: an entry made meanwhile is listed or
      // changes the signature, and the next lookup reads again.
      kept.sig = sig;
    }
    const auto it = kept.first_by_lower.find(lower(name));
    if (it == kept.first_by_lower.end()) return std::nullopt;
    return it->second;
  }

  // `name` was just made in `dir` by this program, and `before` is the
  // folder's signature from just before: a listing current then is kept
  // current, instead of being read again for the next file.
  void added(std::string dir, std::string_view name, const std::optional<Signature>& before) {
    // Keyed as the lookup builds folders: no trailing "/", "" for ".".
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir == ".") dir.clear();
    const auto now = folder_signature(dir);
    const std::lock_guard<std::mutex> hold(mutex_);
    const auto it = kept_.find(dir);
    if (it == kept_.end()) return;
    if (!before || !now || !it->second.sig || !(*it->second.sig == *before)) {
      kept_.erase(it);
      return;
    }
    it->second.add(std::string(name));
    it->second.sig = now;
  }

  void clear() {
    const std::lock_guard<std::mutex> hold(mutex_);
    kept_.clear();
  }

 private:
  struct Listing {
    std::optional<Signature> sig;
    // Lower-case name to the first entry with it in sorted order.
    std::map<std::string, std::string> first_by_lower;

    void add(std::string entry) {
      auto [it, fresh] = first_by_lower.try_emplace(lower(entry), entry);
      if (!fresh && entry < it->second) it->second = std::move(entry);
    }
  };

  static bool read(const std::string& dir, Listing& into) {
    std::vector<std::string> names;
    if (!list_folder(dir, names)) return false;
    into.first_by_lower.clear();
    for (std::string& name : names) into.add(std::move(name));
    return true;
  }

  std::mutex mutex_;
  std::map<std::string, Listing> kept_;
};

Listings& listings() {
  static Listings kept;
  return kept;
}

std::string join(const std::string& base, std::string_view comp) {
  if (base.empty()) return std::string(comp);
  if (base.back() == '/') return base + std::string(comp);
  return base + "/" + std::string(comp);
}

std::optional<char> drive_letter(std::string_view p) {
  if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])));
  }
  return std::nullopt;
}

// "/a/./b//../c" as "/a/c", without asking the file system.
std::string lexically_normal(std::string_view p) {
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i <= p.size()) {
    std::size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    const std::string_view comp = p.substr(i, j - i);
    i = j + 1;
    if (comp.empty() || comp == ".") continue;
    if (comp == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(comp);
  }
  std::string out;
  for (std::string_view part : parts) out += "/" + std::string(part);
  return out.empty() ? "/" : out;
}

// The real path of a host path: links and ".." resolved as far as the
// path exists, the rest taken lexically.
std::string real_path(const std::string& host) {
  std::string existing = lexically_normal(host);
  std::string rest;
  for (;;) {
    char buf[PATH_MAX];
    if (::realpath(existing.c_str(), buf) != nullptr) {
      return rest.empty() ? std::string(buf) : lexically_normal(std::string(buf) + rest);
    }
    const std::size_t slash = existing.find_last_of('/');
    if (slash == std::string::npos || existing == "/") return lexically_normal(host);
    rest = existing.substr(slash) + rest;
    existing = slash == 0 ? "/" : existing.substr(0, slash);
  }
}

bool inside(const std::string& path, const std::string& folder) {
  if (folder == "/") return true;
  return path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

// DOSDRIVE_A to DOSDRIVE_Z as found at the first lookup.
class DriveMap {
 public:
  std::optional<std::string> folder(char letter) {
    const std::lock_guard<std::mutex> hold(mutex_);
    load();
    return folders_[index(letter)];
  }

  // The drive whose folder holds the real path `real`, innermost first.
  std::optional<char> holding(const std::string& real) {
    const std::lock_guard<std::mutex> hold(mutex_);
    load();
    std::optional<char> best;
    std::size_t best_size = 0;
    for (std::size_t i = 0; i < folders_.size(); ++i) {
      if (!folders_[i]) continue;
      // A folder made after the map was read gets its real path now.
      if (real_[i].empty()) real_[i] = real_path(absolute(*folders_[i]));
      if (inside(real, real_[i]) && (!best || real_[i].size() > best_size)) {
        best = static_cast<char>('A' + i);
        best_size = real_[i].size();
      }
    }
    return best;
  }

  void reload() {
    const std::lock_guard<std::mutex> hold(mutex_);
    loaded_ = false;
    load();
  }

 private:
  static std::size_t index(char letter) {
    return static_cast<std::size_t>(std::toupper(static_cast<unsigned char>(letter)) - 'A');
  }

  static std::string absolute(const std::string& p) {
    if (!p.empty() && p.front() == '/') return p;
    char buf[PATH_MAX];
    return std::string(::getcwd(buf, sizeof buf) ? buf : "/") + "/" + p;
  }

  void load() {
    if (loaded_) return;
    for (std::size_t i = 0; i < folders_.size(); ++i) {
      const std::string var = std::string("DOSDRIVE_") + static_cast<char>('A' + i);
      const char* root = std::getenv(var.c_str());
      folders_[i] =
          root != nullptr && *root != '\0' ? std::optional<std::string>(root) : std::nullopt;
      real_[i].clear();
    }
    loaded_ = true;
  }

  std::mutex mutex_;
  bool loaded_ = false;
  std::array<std::optional<std::string>, 26> folders_;
  std::array<std::string, 26> real_;
};

DriveMap& drive_map() {
  static DriveMap map;
  return map;
}

}  // namespace

bool same_name_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && lower(a) == lower(b);
}

bool is_nul(std::string_view p) {
  if (!p.empty() && p.back() == ':') p.remove_suffix(1);
  return same_name_ignoring_case(p, "nul");
}

std::optional<std::string> drive_folder(char letter) {
  if (!std::isalpha(static_cast<unsigned char>(letter))) return std::nullopt;
  return drive_map().folder(letter);
}

// Reads the DOSDRIVE_<L> variables again. A program reads them once; the
// seam is declared in tests/support/drive_map.hpp for tests that map
// drives with setenv.
void reload_drive_map() {
  drive_map().reload();
}

void note_entry_made(const std::string& folder, std::string_view name,
                     const std::optional<FolderSignature>& before) {
  listings().added(folder, name, before);
}

std::optional<char> drive_of(std::string_view path) {
  path = path.substr(0, path.find('\0'));
  if (const auto letter = drive_letter(path)) return letter;
  if (path.empty() || path.front() != '/') return std::nullopt;
  return drive_map().holding(real_path(std::string(path)));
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
  const std::optional<char> letter = drive_letter(rest);
  if (letter) {
    auto root = drive_folder(*letter);
    if (!root) return std::nullopt;
    base = std::move(*root);
    rest.remove_prefix(2);
  } else if (!rest.empty() && (rest.front() == '\\')) {
    base = "/";  // a rooted path without a drive: the host root
  }

  // Walk the components, looking each up case-blind while the folders exist.
  bool looking = true;
  std::string out = base;
  // Where each component below the drive's root begins in `out`, so that
  // ".." can drop one and never the root itself.
  std::vector<std::size_t> starts;
  std::size_t i = 0;
  while (i <= rest.size()) {
    std::size_t j = rest.find_first_of("\\/", i);
    if (j == std::string_view::npos) j = rest.size();
    const std::string_view comp = rest.substr(i, j - i);
    i = j + 1;
    if (comp.empty() || comp == ".") continue;
    if (comp == "..") {
      if (!letter) {
        out = join(out, comp);
      } else if (!starts.empty()) {
        out.resize(starts.back());
        starts.pop_back();
        looking = true;
      }
      continue;
    }
    std::string next = join(out, comp);
    if (looking && !exists(next)) {
      if (auto entry = listings().case_blind_entry(out, comp)) {
        next = join(out, *entry);
      } else {
        looking = false;  // nothing further down can exist
      }
    }
    starts.push_back(out.size());
    out = std::move(next);
  }
  if (out.empty()) out.push_back('.');
  return out;
}

host::Failure unmapped(std::string_view dos_path) {
  return host::Failure{host::Failure::Kind::unmapped_drive, 0, 0, std::string(dos_path)};
}

}  // namespace dos
