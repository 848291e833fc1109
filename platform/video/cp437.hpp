#pragma once
// Code page 437 <-> UTF-8 from a fixed table: the graphic half is iconv's
// CP437; the control-code positions (0x01-0x1F, 0x7F), which iconv maps to
// control characters, get the glyphs the PC's character generator showed,
// so that no cell can put a control code on the terminal.
#include <cstdint>
#include <string>
#include <string_view>

namespace video::cp437 {

// UTF-8 bytes of a CP437 character (1 to 3 bytes).
std::string_view to_utf8(std::uint8_t ch);

// Text for the screen: valid UTF-8 sequences become their CP437 character
// ('?' when CP437 has none); any other byte is taken as CP437 itself.
std::string from_text(std::string_view text);

}  // namespace video::cp437
