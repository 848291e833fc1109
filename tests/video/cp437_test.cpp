// The fixed CP437 table against the system's iconv, byte by byte.
#include "platform/video/cp437.hpp"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <string>

namespace {

// What iconv makes of one CP437 byte; empty if it refuses.
std::string iconv_utf8(iconv_t cd, std::uint8_t byte) {
  char in = static_cast<char>(byte);
  char out[8] = {};
  char* inp = &in;
  char* outp = out;
  std::size_t inleft = 1, outleft = sizeof out;
  if (::iconv(cd, &inp, &inleft, &outp, &outleft) == static_cast<std::size_t>(-1)) return {};
  return std::string(out, static_cast<std::size_t>(outp - out));
}

TEST(Cp437, EveryByteMatchesIconvExceptTheControlGlyphs) {
  iconv_t cd = ::iconv_open("UTF-8", "CP437");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "iconv has no CP437 module to check against";
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const std::string theirs = iconv_utf8(cd, byte);
    const std::string ours(video::cp437::to_utf8(byte));
    if (b < 0x20 || b == 0x7F) {
      // iconv gives the control code itself; the screen shows the PC's
      // glyph instead, never a control code.
      EXPECT_EQ(theirs, std::string(1, static_cast<char>(b))) << "byte " << b;
      EXPECT_GE(ours.size(), 1u) << "byte " << b;
      if (ours.size() == 1)
        EXPECT_EQ(ours, " ") << "byte " << b;
      else
        EXPECT_NE(ours, theirs) << "byte " << b;
    } else {
      EXPECT_EQ(ours, theirs) << "byte " << b;
    }
  }
  ::iconv_close(cd);
}

TEST(Cp437, TextBackToCp437) {
  // Every graphic character and printable ASCII comes back as its byte.
  for (int b = 0x20; b < 256; ++b) {
    if (b == 0x7F) continue;
    const auto byte = static_cast<std::uint8_t>(b);
    EXPECT_EQ(video::cp437::from_text(video::cp437::to_utf8(byte)),
              std::string(1, static_cast<char>(b)))
        << "byte " << b;
  }
  struct Case {
    const char* text;
    const char* cp437;
  };
  static const Case cases[] = {
      {"caf\xc3\xa9.txt", "caf\x82.txt"},  // é
      {"\xe2\x82\xac", "?"},               // € has no CP437 byte
      {"\xf0\x9f\x98\x80!", "?!"},         // a 4-byte sequence
      {"\xD5", "\xD5"},                    // not UTF-8: taken as CP437
      {"\xe0\x80\x80", "\xe0\x80\x80"},    // overlong: bytes as they are
      {"\xe2\x95", "\xe2\x95"},            // cut short
      {"\xe2\x95\x92\xe2\x94\x82", "\xD5\xB3"},
  };
  for (const Case& c : cases) EXPECT_EQ(video::cp437::from_text(c.text), c.cp437) << c.text;
}

}  // namespace
