#pragma once
// Bytes of one file appended to another by the kernel, for a copy whose
// target lies at another offset than its source (an edited archive whose
// new header is longer or shorter than the old one).
//
// copy_file_range moves a shifted range in small steps, each of which
// writes part of a new cache page and fills the rest first; on ext4 that
// costs about 1.3-1.4x an unshifted copy. A splice through a pipe of 1 MB
// writes in steps sixteen times larger and costs what an unshifted copy
// does, except when the target lies only a few bytes after the source
// within a page: the processor's copy then stalls on its own stores, and
// reads into a buffer half a page away and writes from it cost less.
// bench/copy_range_bench measures each against cp.
#include <cstdint>

namespace host {

// Appends `length` bytes of `in`, from `offset` on, at the file position
// of `out` (a regular file, not opened for appending). False with errno
// set when a read or a write fails, EIO when `in` ends early.
bool copy_range(int in, std::int64_t offset, int out, std::int64_t length);

}  // namespace host
