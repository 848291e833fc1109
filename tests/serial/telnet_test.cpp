// The telnet codec: what the caller's client sends, as RFC 854 lets it,
// decoded whole and in every split a read can make.
#include "platform/serial/telnet.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/serial/async.hpp"
#include "tests/support/read_until.hpp"
#include "tests/support/table.hpp"

namespace {

using testsupport::for_each_row;

// Every byte value but the two the decoder looks at (CR and IAC), and NUL.
std::string others() {
  std::string s;
  for (int c = 1; c < 255; ++c) {
    if (c != '\r') s.push_back(static_cast<char>(c));
  }
  return s;
}

std::string decode_in_pieces(const std::string& wire, std::size_t split) {
  serial::TelnetDecoder d;
  std::string out;
  d.decode(wire.substr(0, split), out);
  d.decode(wire.substr(split), out);
  return out;
}

TEST(TelnetDecode, CommandsGoAndDataStays) {
  struct Case {
    const char* what;
    std::string wire;
    std::string data;
  };
  using namespace std::string_literals;
  // Octal escapes: \377 is IAC, \373 to \376 WILL, WONT, DO, DONT, \372 SB,
  // \360 SE, \361 NOP.
  const Case cases[] = {
      {"plain", "hello"s, "hello"s},
      {"IAC IAC is one 0xFF", "a\377\377b"s, "a\377b"s},
      {"two 0xFF in a row", "\377\377\377\377"s, "\377\377"s},
      {"WILL, WONT, DO, DONT with their option",
       "a\377\373\001b\377\374\003c\377\375\000d\377\376\030e"s, "abcde"s},
      {"an option byte of 0xFF", "a\377\375\377b"s, "ab"s},
      {"two-byte commands", "a\377\361b\377\366c\377\371d"s, "abcd"s},
      {"subnegotiation", "a\377\372\037\000\120\000\030\377\360b"s, "ab"s},
      {"IAC IAC inside a subnegotiation", "a\377\372\030\377\377\001\377\360b"s, "ab"s},
      {"CR NUL is CR", "a\r\0b"s, "a\rb"s},
      {"CR LF stays", "a\r\nb"s, "a\r\nb"s},
      {"CR CR NUL", "\r\r\0"s, "\r\r"s},
      {"CR then a command", "\r\377\377"s, "\r\377"s},
      {"NUL alone stays", "a\0b"s, "a\0b"s},
      {"every other byte value", others(), others()},
  };
  for_each_row(cases, [&](const Case& c) {
    for (std::size_t split = 0; split <= c.wire.size(); ++split) {
      EXPECT_EQ(decode_in_pieces(c.wire, split), c.data) << c.what << ", split at " << split;
    }
  });
}

TEST(TelnetEncode, OnlyIacIsDoubled) {
  std::string all;
  for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
  std::string out = "kept";
  serial::telnet_encode(all + "\377", out);
  EXPECT_EQ(out, "kept" + all + "\377\377\377");
  // Decoding gives the bytes back.
  serial::TelnetDecoder d;
  std::string back;
  d.decode(out.substr(4), back);
  EXPECT_EQ(back, all + "\377");
}

TEST(TelnetLine, CallerLineDoublesEveryIac) {
  // pinwex's caller line on a telnet socket the BBS handed over: the
  // caller's bytes are today's with 0xFF doubled; a raw socket gets them
  // as they are.
  for (const bool telnet : {true, false}) {
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    const std::string name = "fd:" + std::to_string(sv[0]) + (telnet ? ",telnet" : "");
    ::setenv("DOSCOM1", name.c_str(), 1);
    serial::ASYNC a;
    ASSERT_EQ(serial::AllocRingBuffer(&a, 4096, 2048, 1), 1);
    ASSERT_EQ(serial::async_open(&a, serial::com1_base, 0x10, 0x0C, ""), serial::open_ok);
    const std::string block = "Name\377\377x\377";
    EXPECT_GE(serial::async_txblk(&a, block.data(), static_cast<int>(block.size())), 0);
    // Closing hands the socket what is queued; then all of it is there.
    serial::async_close(&a);
    const std::string got = testsupport::read_queued(sv[1]);
    ::unsetenv("DOSCOM1");
    ::close(sv[0]);
    ::close(sv[1]);
    EXPECT_EQ(got, telnet ? "Name\377\377\377\377x\377\377" : "Name\377\377x\377") << telnet;
  }
}

}  // namespace
