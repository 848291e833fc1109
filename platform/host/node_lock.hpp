#pragma once
// A node's lock: one byte of a lock file shared by every node of the BBS
// (byte N for node N), held with an fcntl record lock. Record locks are
// what NFS carries between hosts (the lock manager, or NFSv4 itself) and
// the kernel drops them when their holder ends, so a crashed node never
// leaves its node taken; flock() is local only on some NFS setups and
// would lock every node at once on the others.
//
// The locks are open-file-description locks: a lock taken here stays held
// by every program that inherits the descriptor (a node script, pinwex,
// DSZ and lrzsz under it) until the last of them ends, and it conflicts
// with classic fcntl locks, so any other tool that checks the byte sees it.
// A program that inherited the descriptor (its parent names it)
// recognises the lock as its own.
#include <optional>
#include <string>
#include <vector>

#include "platform/host/failure.hpp"

namespace host {

struct NodeLock {
  enum class State {
    held,         // the lock is ours: taken now, or inherited
    busy,         // another run holds it
    unavailable,  // the lock file could not be opened or locked (`why`)
  };
  State state = State::unavailable;
  int fd = -1;  // the descriptor that holds it (held), kept open
  Failure why;
};

// Takes node `node`'s byte of host file `lock_file` (created when
// missing, mode 0666 less the umask), without waiting. The descriptor
// `handed_down` (-1: none), when it is open on the same file, is used
// first, so a run under its node script's lock goes on.
NodeLock take_node_lock(const std::string& lock_file, long node, int handed_down = -1);

// Makes the held lock's descriptor one that programs started from here
// inherit; the caller names it to them.
void hand_down_node_lock(const NodeLock& lock);

// Replaces this program by `argv` (looked up on PATH). Returns only when
// that failed, with why: spawn_failed, the program as the subject.
Failure replace_program(const std::vector<std::string>& argv);

}  // namespace host
