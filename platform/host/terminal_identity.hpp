#pragma once
// Telling whether two descriptors lead to the same place: the same
// terminal (a character device, with /dev/tty standing for the controlling
// terminal), or the same socket, pipe or file. The node's screen is never
// drawn on the caller's line, and console text never goes to it, so the
// display has to know when two descriptors are one line.
#include <sys/types.h>

#include <optional>

namespace host {

// Device number of the controlling terminal, or nothing when there is none
// or /proc cannot tell.
std::optional<dev_t> controlling_terminal();

// True when both descriptors are open and lead to the same terminal device
// (by device number) or the same socket, pipe or file (by inode).
bool same_place(int fd_a, int fd_b);

}  // namespace host
