#pragma once
// Keys for text input (wgetns, wscanf). A KeySource hands out keys one at a
// time; the program reads the terminal.
#include <memory>

namespace video {

enum class KeyKind {
  character,  // printable, code 32 to 126
  enter,
  escape,  // a lone Esc
  backspace,
  ignored,  // function and cursor keys, other control characters
  end,      // no more keys (terminal gone, input ended)
};

struct Key {
  KeyKind kind = KeyKind::ignored;
  char ch = 0;  // for KeyKind::character
};

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Around one input field: the terminal source switches raw mode on and
  // back off, so typed-ahead keys are neither echoed nor lost.
  virtual void begin() {}
  virtual void finish() {}
  virtual Key next() = 0;
  // True once a read has found no more keys (terminal gone, input at its
  // end): a field that ended then was not ended by the person typing.
  virtual bool ended() const { return false; }
};

// Reads bytes and turns them into keys. `read_byte` returns the next byte,
// or -1 when none arrived within `wait_ms` (-1 waits for ever, and -1 is
// then also the end of input).
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  virtual int read_byte(int wait_ms) = 0;
  // The byte put back first, if any, else read_byte.
  int next_byte(int wait_ms) {
    if (held_ < 0) return read_byte(wait_ms);
    const int b = held_;
    held_ = -1;
    return b;
  }
  // Keeps one byte for the next key.
  void put_back(int b) { held_ = b; }
  bool holds_byte() const { return held_ >= 0; }

 private:
  int held_ = -1;
};

// Decodes one key: Enter (CR or LF), Backspace (BS or DEL), printable
// characters, Esc, and the escape sequences of function and cursor keys
// (Esc "[" or Esc "O" and their tails), which are consumed whole and
// reported as ignored. Only those two introducers make a sequence: an Esc
// followed by anything else, however soon (typed ahead, pasted, piped),
// is Esc and then that key. `esc_wait_ms` is how long to wait for the
// byte after an Esc.
Key decode_key(ByteReader& in, int esc_wait_ms);

// Keys read from `fd`: in raw mode while a field is being typed when it is
// a terminal (restored after each field and on every way out), else as a
// plain byte stream (answers from a file or a pipe).
std::unique_ptr<KeySource> terminal_keys(int fd, bool is_terminal);

}  // namespace video
