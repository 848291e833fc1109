#pragma once
// Console messages (standard output), printed where the display's cursor
// stands, as the old program did.
#include <string_view>

#include "platform/video/window.hpp"

namespace stamper {

inline void console(std::string_view text) {
  video::console_write(text);
}

}  // namespace stamper
