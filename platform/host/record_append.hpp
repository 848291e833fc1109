#pragma once
// Appending one whole record (a log line) to a file several programs and
// nodes share: DSZLOG, the diagnostics log. The file is opened without
// following a symbolic link at its name and only when it is a regular
// file, so a link or FIFO planted at the name by another user neither
// redirects the line nor stalls the program; the record goes out in one
// write under a whole-file write lock, waited for at most three seconds.
#include <string>
#include <string_view>

#include "platform/host/failure.hpp"

namespace host {

// How long a record's writer waits for a whole-file lock held by another
// node before it writes unlocked: a node must never hang on a log.
inline constexpr int record_lock_wait_ms = 3000;

// Takes a whole-file write lock on `fd`, waiting at most `wait_ms` while
// someone else holds it. 0 when it is held; else the errno of a file
// system that refused it, or ETIMEDOUT.
int lock_whole_file(int fd, int wait_ms);
void unlock_whole_file(int fd);

// Whether the folders on the way to the file may be symbolic links. The
// diagnostics log, named once by the sysop, refuses them: a folder of a
// path in a place others can write to (/tmp/pinwex/diag.log) can be
// swapped for a link that sends the lines, written as root, wherever the
// link points. DSZLOG follows them: a node's DOS drives are often linked
// folders, and a BBS names DSZLOG on them.
enum class FolderLinks { followed, refused };

// `host_path` is created (mode 0644 before the umask) when absent. With
// FolderLinks::refused a link among its folders fails as `refused`, the
// link's path as the subject.
Failure append_record(const std::string& host_path, std::string_view record,
                      FolderLinks folders = FolderLinks::followed);

}  // namespace host
