#pragma once
// A caller's side of a download, for tests of whole nodes: the bytes the
// node sends (over SSH's pipes, or a TCP connection that speaks telnet)
// are handed to lrzsz `rz`, and rz's answers go back. The telnet side is
// our own decoder as RFC 854 says (commands removed, IAC IAC read as one
// 0xFF, every 0xFF sent doubled; BINARY and SGA agreed, everything else
// refused), independent of the node's code.
#include <cstddef>
#include <functional>
#include <string>

namespace testsupport {

struct CallerRelay {
  int from_node = -1;  // read: what the node sends
  int to_node = -1;    // written: what the caller sends
  bool telnet = false;
  std::string received;  // rz's folder
  // Typed once `prompt` is seen (nothing when empty).
  std::string prompt;
  std::string typed;
  // rz starts once `start_after` has been seen and `ready` (when set) has
  // returned; every byte before goes to rz too.
  std::string start_after;
  std::function<void()> ready;
  // Stops relaying (the caller hangs up) once this many bytes went to rz;
  // 0: never.
  std::size_t hang_up_after = 0;

  struct Relayed {
    bool rz_ran = false;
    int rz_status = -1;     // rz's exit status (128 + N when signalled)
    std::string before_rz;  // what the node sent before rz started, decoded
    bool timed_out = false;
    bool hung_up = false;
  };

  // Relays until rz has ended and the node has closed its side, or
  // `limit_s` seconds have passed (rz is then killed).
  Relayed run(int limit_s = 60);
};

}  // namespace testsupport
