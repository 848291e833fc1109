#pragma once
// The DSZLOG status letters, the one place they are decided. BBS programs
// read the first letter of each line: upper-case Z, B, R a file received;
// z, b a file sent by ZMODEM or YMODEM, and S a file sent by XMODEM (one
// widely used BBS reads a lower-case s as "skipped"); E a transfer that
// failed, e a file that could not be read, L the line lost.
#include "compat/dsz/command_line.hpp"

namespace dsz {

inline constexpr char letter_failed = 'E';
inline constexpr char letter_missing = 'e';
inline constexpr char letter_lost = 'L';

constexpr char sent_letter(Protocol protocol) {
  switch (protocol) {
    case Protocol::zmodem:
      return 'z';
    case Protocol::ymodem:
      return 'b';
    case Protocol::xmodem:
      return 'S';
  }
  return letter_failed;
}

constexpr char received_letter(Protocol protocol) {
  switch (protocol) {
    case Protocol::zmodem:
      return 'Z';
    case Protocol::ymodem:
      return 'B';
    case Protocol::xmodem:
      return 'R';
  }
  return letter_failed;
}

}  // namespace dsz
