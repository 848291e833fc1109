#pragma once
// Console messages (standard output). On the status screen they are
// printed where the display's cursor stands, as the old program did, run
// together where its texts have no line end. With no screen (none drawn,
// or console text sent to standard output or error past it) that layout
// means nothing: there each message ends its line (and a line end the old
// text gave a message later is then not given twice).
#include <string_view>

namespace stamper {

void console(std::string_view text);

}  // namespace stamper
