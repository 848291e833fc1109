#pragma once
// A GIF comment extension as bytes: the introducer 0x21, the label 0xFE,
// the text in sub-blocks of at most 255 bytes (each led by its length),
// and the 0x00 block terminator. pinwex inserts such bytes (GIFCOM.EXT)
// before a picture's trailer as they are.
#include <cstddef>
#include <string>
#include <string_view>

namespace gifcom {

inline constexpr std::size_t longest_sub_block = 255;

std::string comment_extension(std::string_view text);

}  // namespace gifcom
