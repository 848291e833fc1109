// Placeholder until the window kit lands: no screen is set up, so every
// window operation does nothing, as before videoinit(); console output
// goes straight to standard output.
#include <unistd.h>

#include "platform/video/window.hpp"

namespace video {

int videoinit() { return 1; }
int setvparam(int) { return 1; }
WINDOW wopen(int, int, int, int, int, int, int) { return 0; }
int wtitle(std::string_view, int, int) { return 1; }
int wactiv(WINDOW) { return 1; }
int wtextattr(int) { return 1; }
int wgotoxy(int, int) { return 1; }
int wreadcur(int* row, int* col) {
  *row = 0;
  *col = 0;
  return 1;
}
int wprintf(std::string_view) { return 1; }
int wclreol() { return 1; }
int whline(int, int, int, int, int) { return 1; }
int wcclear(int) { return 1; }
int wclose() { return 1; }
int wgetns(std::string& answer, int) {
  answer.clear();
  return 1;
}
bool wscanf(int&) { return false; }

void console_write(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(1, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace video
