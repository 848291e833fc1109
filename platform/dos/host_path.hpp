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
#include <optional>
#include <string>
#include <string_view>

namespace dos {

// The host path for a DOS path, or nothing when its drive is not mapped.
std::optional<std::string> host_path(std::string_view dos_path);

// The drive a path lies on: the letter of a DOS path that has one
// (upper case), or for a host path the drive whose folder holds it. Real
// paths are compared, so links and ".." count where they lead; where two
// drives' folders nest, the innermost wins. Nothing for other paths.
std::optional<char> drive_of(std::string_view path);

// The folder DOSDRIVE_<letter> names, or nothing when it is unset or empty.
std::optional<std::string> drive_folder(char letter);

// Reads the DOSDRIVE_<L> variables again. The programs never need it; a
// test that maps drives with setenv calls it after doing so.
void reload_drive_map();

// True for the DOS null device name.
bool is_nul(std::string_view dos_path);

// Compares two names as DOS does: letters without regard to case.
bool same_name_ignoring_case(std::string_view a, std::string_view b);

}  // namespace dos
