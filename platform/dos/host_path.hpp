#pragma once
// DOS paths to host paths. The programs keep every path as DOS text and
// turn it into a host path only when a file is opened, created, listed or
// handed to an outside program.
//
//  - A drive letter is mapped by DOSDRIVE_<L> (DOSDRIVE_L=/srv/cdrom); a
//    path on an unmapped drive cannot be opened, as on DOS. The variables
//    are read once, at the first lookup.
//  - A path with a drive letter never leaves that drive's folder: ".." at
//    the drive's root stays at the root, as on DOS, so no list line or
//    setting can reach the rest of the host through a drive.
//  - A path that starts with "/" is a host path and is used as is.
//  - Anything else is relative to the current directory.
//  - Backslashes become "/". Each component is looked up without regard to
//    case: an exact match wins, else the first case-blind match in sorted
//    order, else the component as given (for files about to be created).
//  - "nul" in any case, with or without ":", is /dev/null.
//  - The path ends at its first NUL byte, as a DOS string did.
#include <sys/stat.h>

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/failure.hpp"

namespace dos {

// The host path for a DOS path, or nothing when its drive is not mapped.
std::optional<std::string> host_path(std::string_view dos_path);

// Why a DOS path has no host path: its drive is not mapped. The system
// was not asked, so there is no errno.
host::Failure unmapped(std::string_view dos_path);

// The drive a path lies on: the letter of a DOS path that has one
// (upper case), or for a host path the drive whose folder holds it. Real
// paths are compared, so links and ".." count where they lead; where two
// drives' folders nest, the innermost wins. Nothing for other paths.
std::optional<char> drive_of(std::string_view path);

// The folder DOSDRIVE_<letter> names, or nothing when it is unset or empty.
std::optional<std::string> drive_folder(char letter);

// What tells that a folder's entries are unchanged: any entry made,
// renamed or removed changes its change time. Host paths keep the listing
// of a folder they searched case-blind while its signature stays the same,
// so a batch creating many files in one folder does not list it per file.
struct FolderSignature {
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec mtime {};
  struct timespec ctime {};

  bool operator==(const FolderSignature& o) const {
    return dev == o.dev && ino == o.ino && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
           ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

// The signature of host folder `folder` now, or nothing when it is not one.
std::optional<FolderSignature> folder_signature(const std::string& folder);

// Tells the lookup that this program just made entry `name` in host folder
// `folder`, whose signature was `before` just before: a listing kept from
// then stays in use with the name added. Any other change to the folder
// (by another program, or here without this call) makes the next lookup
// list it again.
void note_entry_made(const std::string& folder, std::string_view name,
                     const std::optional<FolderSignature>& before);

// True for the DOS null device name.
bool is_nul(std::string_view dos_path);

// Compares two names as DOS does: letters without regard to case.
bool same_name_ignoring_case(std::string_view a, std::string_view b);

}  // namespace dos
