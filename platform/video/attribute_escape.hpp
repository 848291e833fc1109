#pragma once
// The ANSI escapes (SGR) that show a DOS attribute byte: foreground colour
// and intensity in the low nibble, background in bits 4-6, blink in bit 7.
// A monochrome display shows only intensity, reverse and blink.
#include <cstdint>
#include <string>

namespace video {

// The whole sequence that selects `attr`, from the terminal's default.
std::string attribute_escape(std::uint8_t attr, bool monochrome);
// The shorter sequence that turns `from` into `to` on a terminal showing
// `from`: only the parts that differ; empty when nothing visible does.
std::string attribute_change_escape(std::uint8_t from, std::uint8_t to, bool monochrome);

}  // namespace video
