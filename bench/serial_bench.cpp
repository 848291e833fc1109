// The serial kit's cost. Ten thousand file lines through async_txblk to a
// pty whose other end a reader drains, against the same bytes written
// with plain write() in the same run, as a ratio; and the program's own
// cost per caller message (building it and queuing it).
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial/async.hpp"
#include "stamper/caller_line.hpp"
#include "stamper/run.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int lines = 10000;
const std::string file_line = "\x1b[37mFILE0001.ZIP     \x1b[33mWorking...";  // 37 bytes

struct Pty {
  int master = -1;
  int slave = -1;
  std::string path;
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ::grantpt(master);
    ::unlockpt(master);
    path = ::ptsname(master);
    slave = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~Pty() {
    ::close(slave);
    ::close(master);
  }
};

// Reads the master until `expected` bytes have come.
void drain(int fd, std::size_t expected) {
  std::vector<char> buf(65536);
  std::size_t got = 0;
  while (got < expected) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
}

double through_txblk() {
  Pty pty;
  ::setenv("DOSCOM1", pty.path.c_str(), 1);
  serial::ASYNC port;
  serial::AllocRingBuffer(&port, 4096, 2048, 1);
  if (serial::async_open(&port, serial::com1_base, 0x10, 0x0C, "") != 0) {
    std::fprintf(stderr, "cannot open the pty\n");
    std::exit(1);
  }
  const auto t0 = Clock::now();
  std::thread reader(drain, pty.master, file_line.size() * lines);
  for (int i = 0; i < lines; ++i) {
    // The program would drop a block on a full ring; here every line must
    // go, so a refused block waits for room.
    while (serial::async_txblk(&port, file_line.data(), static_cast<int>(file_line.size())) < 0) {
      std::this_thread::yield();
    }
  }
  reader.join();
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  serial::async_close(&port);
  return s;
}

double through_write() {
  Pty pty;
  termios t{};
  ::tcgetattr(pty.slave, &t);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  ::tcsetattr(pty.slave, TCSANOW, &t);
  const auto t0 = Clock::now();
  std::thread reader(drain, pty.master, file_line.size() * lines);
  for (int i = 0; i < lines; ++i) {
    [[maybe_unused]] const ssize_t n = ::write(pty.slave, file_line.data(), file_line.size());
  }
  reader.join();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The program's own messages: one file's three (file line, backspaces,
// "Processed") built and queued, with the line on /dev/null so that the
// device never holds the sender back.
double ns_per_message() {
  ::setenv("DOSCOM1", "/dev/null", 1);
  stamper::CallerLine line;
  line.use_graphics_flag("Y");
  const std::string fname = "FILE0001.ZIP";
  line.open_port("1");
  constexpr int files = 200000;
  const auto t0 = Clock::now();
  for (int i = 0; i < files; ++i) {
    line.send_file_line(fname);
    line.finish_file_line();
  }
  const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
  line.close_port();
  return ns / (files * 3.0);
}

}  // namespace

int main() {
  std::vector<double> kit, plain, per_message;
  for (int round = 0; round < 5; ++round) {
    kit.push_back(through_txblk());
    plain.push_back(through_write());
    per_message.push_back(ns_per_message());
  }
  const double k = median(kit), p = median(plain);
  std::printf("10000 file lines (%zu bytes) to a drained pty, median of 5:\n",
              file_line.size() * lines);
  std::printf("  async_txblk (kit thread): %8.2f ms\n", k * 1e3);
  std::printf("  plain write():            %8.2f ms\n", p * 1e3);
  std::printf("  ratio kit / write:        %8.2f\n", k / p);
  std::printf("program cost per caller message (build + queue): %.0f ns\n", median(per_message));
  return 0;
}
