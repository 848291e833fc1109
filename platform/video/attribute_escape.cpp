/*
 * Turns a DOS attribute byte into ANSI SGR escapes. attribute_escape builds a whole sequence that
 * starts from a reset, and attribute_change_escape emits only the parameters that differ between
 * two attributes. Both map DOS colour numbers through ansi_colour.
 */
#include "platform/video/attribute_escape.hpp"

#include <array>
#include <string_view>

namespace video {

namespace {

// DOS colour numbers in ANSI order: DOS counts blue, green, red as bits
// 0, 1, 2; ANSI counts red, green, blue.
constexpr std::array<int, 8> ansi_colour = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

std::string attribute_escape(std::uint8_t attr, bool monochrome) {
  std::string s = "\x1b[0";
  if (monochrome) {
    // Only intensity and reverse exist on a monochrome display.
    if (attr & 0x08) s += ";1";
    if (attr & 0x70) s += ";7";
  } else {
    const int fg = attr & 0x07;
    const int bg = (attr >> 4) & 0x07;
    // Intensity picks the bright foreground range. For example, attr 0x1E has foreground 6 with
    // bit 3 set, giving ";93", and background 1, giving ";44", so the result is "\x1b[0;93;44m".
    s += (attr & 0x08) ? ";9" : ";3";
    s += static_cast<char>('0' + ansi_colour[static_cast<std::size_t>(fg)]);
    s += ";4";
    s += static_cast<char>('0' + ansi_colour[static_cast<std::size_t>(bg)]);
  }
  if (attr & 0x80) s += ";5";
  s += 'm';
  return s;
}

std::string attribute_change_escape(std::uint8_t from, std::uint8_t to, bool monochrome) {
  std::string params;
  const auto add = [&](std::string_view p) {
    params += params.empty() ? "" : ";";
    params += p;
  };
  if (monochrome) {
    if ((from ^ to) & 0x08) add(to & 0x08 ? "1" : "22");
    // Reverse is only on or off, so moving between two non-zero backgrounds adds nothing. In
    // monochrome, a foreground colour change alone yields the empty string.
    if (((from & 0x70) != 0) != ((to & 0x70) != 0)) add(to & 0x70 ? "7" : "27");
  } else {
    if ((from ^ to) & 0x0F) {
      const char fg[3] = {(to & 0x08) ? '9' : '3',
                          static_cast<char>('0' + ansi_colour[static_cast<std::size_t>(to & 0x07)]),
                          '\0'};
      add(fg);
    }
    if ((from ^ to) & 0x70) {
      const char bg[3] = {
          '4', static_cast<char>('0' + ansi_colour[static_cast<std::size_t>((to >> 4) & 0x07)]),
          '\0'};
      add(bg);
    }
  }
  if ((from ^ to) & 0x80) add(to & 0x80 ? "5" : "25");
  if (params.empty()) return {};
  return "\x1b[" + params + "m";
}

}  // namespace video
