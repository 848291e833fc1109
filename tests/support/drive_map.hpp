#pragma once
// The DOS layer reads the drive map (the DOSDRIVE_<L> variables) once per
// program. Tests that map drives with setenv have it read again.

namespace dos {

// Defined beside the map in platform/dos/host_path.cpp.
void reload_drive_map();

}  // namespace dos
