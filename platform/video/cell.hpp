#pragma once
// One character cell of the text screen: a code page 437 character and an
// attribute byte (foreground in bits 0-3, background in bits 4-6, blink in
// bit 7), as a DOS text-mode video buffer held them.
#include <cstdint>
#include <type_traits>

namespace video {

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;

  friend bool operator==(const Cell&, const Cell&) = default;
};

static_assert(std::is_trivially_copyable_v<Cell>);
static_assert(sizeof(Cell) == 2);

}  // namespace video
