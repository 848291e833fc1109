// gifcom's comment extension: its bytes, read back as a GIF reader would.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/comment_reader.hpp"
#include "tools/gifcom/comment_extension.hpp"

namespace {

using gifcom_test::text_of;

TEST(CommentExtension, SubBlocksOfAtMost255AndATerminator) {
  for (const std::size_t length : {0u, 1u, 254u, 255u, 256u, 510u, 511u, 1000u}) {
    std::string text(length, '\0');
    for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>(i * 7 + 1);
    const std::string e = gifcom::comment_extension(text);
    EXPECT_EQ(text_of(e), text) << length;
    // Full sub-blocks first, then the remainder: 2 + text + one length
    // byte per sub-block + the terminator.
    const std::size_t blocks = (length + 254) / 255;
    EXPECT_EQ(e.size(), 2 + length + blocks + 1) << length;
    if (length > 255) {
      EXPECT_EQ(static_cast<unsigned char>(e[2]), 255u) << length;
    }
  }
  EXPECT_EQ(gifcom::comment_extension("Hi"), std::string("\x21\xFE\x02Hi\x00", 6));
}

}  // namespace
