// DOS paths to host paths over a small tree mapped as drive X (mixed-case
// names), run from inside the tree so that relative paths stay in it.
// Input: the DOS path, which ends at a NUL byte if it holds one.
// Properties: "nul" is /dev/null; a lettered path on any drive but X gives
// nothing; an X path stays inside X's folder, ".." or not; apart from host paths given as
// they are, the result holds no backslash and only the host root's rooted
// paths are absolute; inside the tree, a path that found a file still finds
// one with its letters' case flipped. (The tree holds no two names that
// differ only in case: there the exact name wins, by design, and the
// flipped spelling may find the other one.)
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>

#include "fuzz/fuzz_support.hpp"
#include "platform/dos/host_path.hpp"

namespace {

std::string drive_root;  // DOSDRIVE_X
std::string real_root;   // its real path

bool exists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

bool has_dot_dot(std::string_view p) {
  for (std::size_t at = p.find(".."); at != std::string_view::npos; at = p.find("..", at + 1)) {
    const bool starts = at == 0 || p[at - 1] == '/';
    const bool ends = at + 2 == p.size() || p[at + 2] == '/';
    if (starts && ends) return true;
  }
  return false;
}

std::string real_path(const std::string& p) {
  char buf[PATH_MAX];
  if (::realpath(p.c_str(), buf) == nullptr) std::abort();
  return buf;
}

std::string case_flipped(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    const unsigned char u = static_cast<unsigned char>(c);
    c = static_cast<char>(std::isupper(u) ? std::tolower(u) : std::toupper(u));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string& root = fuzz::temp_dir();
  drive_root = root + "/x";
  for (const char* dir : {"/x", "/x/Dir", "/x/Dir/Sub", "/x/MiXed", "/x/MiXed/Deep",
                          "/x/MiXed/Deep/er", "/home", "/home/Work"}) {
    ::mkdir((root + dir).c_str(), 0755);
  }
  for (const char* file : {"/x/FILE.TXT", "/x/file.zip", "/x/Dir/Sub/A.GIF", "/x/MiXed/Deep/er/z",
                           "/home/PCBDSZ.LST", "/home/Work/note"}) {
    fuzz::write_file(root + file, "x");
  }
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    ::unsetenv((std::string("DOSDRIVE_") + letter).c_str());
  }
  ::setenv("DOSDRIVE_X", drive_root.c_str(), 1);
  real_root = real_path(drive_root);
  if (::chdir((root + "/home").c_str()) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::as_text(data, size);
  const std::optional<std::string> host = dos::host_path(input);
  // The path ends at its first NUL, and the result holds none: it is the
  // very path the system will open.
  const std::string_view dos_path = input.substr(0, input.find('\0'));
  FUZZ_CHECK(host == dos::host_path(dos_path));
  if (host) FUZZ_CHECK(host->find('\0') == std::string::npos);
  if (dos_path.empty()) {
    FUZZ_CHECK(host == ".");
    return 0;
  }
  if (dos::is_nul(dos_path)) {
    FUZZ_CHECK(host == "/dev/null");
    return 0;
  }
  const bool lettered = dos_path.size() >= 2 && dos_path[1] == ':' &&
                        std::isalpha(static_cast<unsigned char>(dos_path[0]));
  const bool on_x = lettered && std::toupper(static_cast<unsigned char>(dos_path[0])) == 'X';
  FUZZ_CHECK(host.has_value() == (!lettered || on_x));
  if (!host) return 0;
  FUZZ_CHECK(!host->empty());
  if (dos_path.front() == '/') {
    FUZZ_CHECK(*host == dos_path);  // a host path, used as it is
    return 0;
  }
  FUZZ_CHECK(host->find('\\') == std::string::npos);
  if (on_x) {
    // Never outside the drive's folder: the result starts with it, holds
    // no ".." that could climb out, and where it exists its real path is
    // inside the folder's.
    FUZZ_CHECK(host->compare(0, drive_root.size(), drive_root) == 0);
    FUZZ_CHECK(host->size() == drive_root.size() || (*host)[drive_root.size()] == '/');
    FUZZ_CHECK(!has_dot_dot(*host));
    if (exists(*host)) {
      const std::string real = real_path(*host);
      FUZZ_CHECK(real.compare(0, real_root.size(), real_root) == 0);
      FUZZ_CHECK(real.size() == real_root.size() || real[real_root.size()] == '/');
    }
    FUZZ_CHECK(dos::drive_of(dos_path) == 'X');
  } else {
    FUZZ_CHECK((host->front() == '/') == (dos_path.front() == '\\'));
  }

  // Names are case-blind: what one spelling finds, every spelling finds.
  // Only inside the tree: elsewhere on the host two names may differ in
  // case alone.
  const bool inside = dos_path.front() != '\\' && dos_path.find("..") == std::string_view::npos;
  if (inside && exists(*host)) {
    const auto flipped = dos::host_path(case_flipped(dos_path));
    FUZZ_CHECK(flipped.has_value());
    FUZZ_CHECK(exists(*flipped));
  }
  return 0;
}
