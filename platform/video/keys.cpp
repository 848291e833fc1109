#include "platform/video/keys.hpp"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "platform/host/exit_hooks.hpp"

namespace video {

namespace {

constexpr int default_esc_wait_ms = 60;

// The terminal's settings found before raw mode; put back by the restorer
// (async-signal-safe: one tcsetattr).
struct termios saved_mode;
volatile sig_atomic_t raw_fd = -1;

void restore_terminal_mode() {
  const int fd = raw_fd;
  if (fd >= 0) {
    ::tcsetattr(fd, TCSANOW, &saved_mode);
    raw_fd = -1;
  }
}

class FdBytes : public ByteReader {
 public:
  explicit FdBytes(int fd) : fd_(fd) {}
  int read_byte(int wait_ms) override {
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      const int r = ::poll(&p, 1, wait_ms);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return -1;
      unsigned char b = 0;
      const ssize_t n = ::read(fd_, &b, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ended_ = true;
        return -1;
      }
      return b;
    }
  }
  bool ended() const { return ended_; }

 private:
  int fd_;
  bool ended_ = false;
};

class TerminalKeys : public KeySource {
 public:
  TerminalKeys(int fd, bool is_terminal) : fd_(fd), is_terminal_(is_terminal), bytes_(fd) {}

  void begin() override {
    if (is_terminal_) enter_raw();
  }
  void finish() override { restore_terminal_mode(); }

  Key next() override {
    if (bytes_.ended()) return {KeyKind::end};
    Key k = decode_key(bytes_, default_esc_wait_ms);
    if (k.kind == KeyKind::escape && bytes_.ended()) k.kind = KeyKind::end;
    return k;
  }
  bool ended() const override { return bytes_.ended(); }

 private:
  // Raw input for one key: no line editing, no echo; signals stay on so
  // that Ctrl-C still ends the program (and the restorer runs).
  bool enter_raw() {
    struct termios mode;
    if (::tcgetattr(fd_, &mode) != 0) return false;
    static bool registered = false;
    if (!registered) {
      host::on_exit_restore(restore_terminal_mode);
      registered = true;
    }
    saved_mode = mode;
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    raw_fd = fd_;
    if (::tcsetattr(fd_, TCSANOW, &mode) != 0) {
      raw_fd = -1;
      return false;
    }
    return true;
  }

  int fd_;
  bool is_terminal_;
  FdBytes bytes_;
};

}  // namespace

Key decode_key(ByteReader& in, int esc_wait_ms) {
  const int b = in.next_byte(-1);
  if (b < 0) return {KeyKind::end};
  if (b == '\r' || b == '\n') return {KeyKind::enter};
  if (b == 8 || b == 127) return {KeyKind::backspace};
  if (b >= 32 && b <= 126) return {KeyKind::character, static_cast<char>(b)};
  if (b != 27) return {KeyKind::ignored};
  const int second = in.next_byte(esc_wait_ms);
  if (second < 0) return {KeyKind::escape};
  if (second == 'O') {  // SS3: one final byte (F1-F4, keypad cursor keys)
    in.next_byte(esc_wait_ms);
    return {KeyKind::ignored};
  }
  if (second == '[') {  // CSI: parameters, intermediates, one final byte
    for (;;) {
      const int c = in.next_byte(esc_wait_ms);
      if (c < 0 || (c >= 0x40 && c <= 0x7E)) break;
    }
    return {KeyKind::ignored};
  }
  // Esc and then another key: the key is the next one, not part of this.
  in.put_back(second);
  return {KeyKind::escape};
}

std::unique_ptr<KeySource> terminal_keys(int fd, bool is_terminal) {
  return std::make_unique<TerminalKeys>(fd, is_terminal);
}

}  // namespace video
