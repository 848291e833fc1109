#pragma once
// Test support: a caller's telnet client, written from RFC 854 apart from
// the product's own codec, with a receiving program (rz) behind it. It
// connects to 127.0.0.1:port; what the node sends is decoded (IAC IAC is
// one 0xFF, other commands dropped) and given to the program, what the
// program writes is encoded (0xFF doubled, CR sent as CR NUL as an NVT
// does) and sent. Optionally it sends the negotiations a real client
// sends on its own, in the middle of the transfer.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/process.hpp"

namespace testsupport {

class TelnetCaller {
 public:
  TelnetCaller(int port, const std::vector<std::string>& argv, const std::string& cwd,
               bool negotiate);
  ~TelnetCaller();
  TelnetCaller(const TelnetCaller&) = delete;
  TelnetCaller& operator=(const TelnetCaller&) = delete;

  // The program's exit, waited for at most `timeout_s`.
  host::ProcessExit wait(int timeout_s);
  // The negotiations went out while the node was still sending.
  bool negotiated() const { return negotiated_.load(); }

 private:
  void relay();

  int socket_ = -1;
  int own_end_ = -1;
  bool negotiate_ = false;
  std::atomic<bool> negotiated_{false};
  std::atomic<bool> stop_{false};
  host::Process program_;
  std::thread relay_;
};

// A listening socket on 127.0.0.1 with a port the system chose.
struct Listener {
  Listener();
  ~Listener();
  int fd = -1;
  int port = 0;
  // The next connection, as a descriptor a child can inherit.
  int accept_one() const;
};

}  // namespace testsupport
