// The free functions of the window kit over the installed Kit, and
// videoinit, which sets one up for the display.
#include "platform/video/window.hpp"

#include <unistd.h>

#include <memory>

#include "platform/video/display.hpp"
#include "platform/video/kit.hpp"

namespace video {

namespace {

// Any nonzero status means failure, since 0 is success; this one is returned whenever no kit is
// installed.
constexpr int not_set_up = 1;

// Process-wide state behind videoinit. Members are destroyed in reverse order, so the kit goes
// before the key source and sink it holds raw pointers to.
struct DisplayKit {
  Display display;
  // Set by place_node_screen and use_node_screen: pinwex's screen
  // placement and caller's line.
  bool node = false;
  ScreenTarget target;
  int caller_fd = -1;
  ConsoleRoute console = ConsoleRoute::standard_output;
  std::unique_ptr<FdSink> sink;
  std::unique_ptr<KeySource> keys;
  std::unique_ptr<Kit> kit;
};

// A function-local static is built on first use, so place_node_screen and use_node_screen can
// store settings before videoinit runs.
DisplayKit& display_kit() {
  static DisplayKit d;
  return d;
}

}  // namespace

// Does nothing once any kit is installed, including one a test set with use_kit. Without a display
// descriptor, options.sink stays null and the screen lives only in memory.
int videoinit() {
  if (current_kit()) return 0;
  DisplayKit& d = display_kit();
  d.display = d.node ? open_node_display(d.target, d.caller_fd) : open_display();
  // Replaces the headless route that use_node_screen set, now that the real display is known.
  d.console = d.display.console;
  KitOptions options;
  options.rows = d.display.rows;
  options.monochrome = d.display.monochrome;
  if (d.display.fd >= 0) {
    d.sink = std::make_unique<FdSink>(d.display.fd);
    options.sink = d.sink.get();
    // Console text is routed through the screen only when a sink exists to draw it.
    options.console_on_screen = d.display.console == ConsoleRoute::screen;
  }
  // Keys come from standard input, in raw mode when it is a terminal, so
  // that answers can also be given from a file or a pipe.
  d.keys = terminal_keys(0, ::isatty(0) == 1);
  options.keys = d.keys.get();
  // The kit keeps raw pointers to d.sink and d.keys, which stay owned here for as long as it is
  // installed.
  d.kit = std::make_unique<Kit>(options);
  use_kit(d.kit.get());
  return 0;
}

void place_node_screen(ScreenTarget target) {
  display_kit().target = std::move(target);
}

// Only records settings; videoinit is what reads node and caller_fd.
void use_node_screen(int caller_fd) {
  DisplayKit& d = display_kit();
  d.node = true;
  d.caller_fd = caller_fd;
  // Until the screen is up, console text has no screen to go to.
  d.console = headless_display(caller_fd).console;
}

int setvparam(int mode) {
  Kit* k = current_kit();
  return k ? k->setvparam(mode) : not_set_up;
}

WINDOW wopen(int srow, int scol, int erow, int ecol, int btype, int battr, int wattr) {
  Kit* k = current_kit();
  return k ? k->wopen(srow, scol, erow, ecol, btype, battr, wattr) : 0;
}

int wtitle(std::string_view title, int position, int attr) {
  Kit* k = current_kit();
  return k ? k->wtitle(title, position, attr) : not_set_up;
}

int wactiv(WINDOW w) {
  Kit* k = current_kit();
  return k ? k->wactiv(w) : not_set_up;
}

int wtextattr(int attr) {
  Kit* k = current_kit();
  return k ? k->wtextattr(attr) : not_set_up;
}

int wgotoxy(int row, int col) {
  Kit* k = current_kit();
  return k ? k->wgotoxy(row, col) : not_set_up;
}

// When no kit is installed or the kit reports failure, both outputs are set to 0, so row and col
// must not be null.
int wreadcur(int* row, int* col) {
  Kit* k = current_kit();
  if (k && k->wreadcur(row, col) == 0) return 0;
  *row = 0;
  *col = 0;
  return not_set_up;
}

int wprintf(std::string_view text) {
  Kit* k = current_kit();
  return k ? k->wprintf(text) : not_set_up;
}

int wclreol() {
  Kit* k = current_kit();
  return k ? k->wclreol() : not_set_up;
}

int whline(int row, int col, int length, int style, int attr) {
  Kit* k = current_kit();
  return k ? k->whline(row, col, length, style, attr) : not_set_up;
}

int wcclear(int attr) {
  Kit* k = current_kit();
  return k ? k->wcclear(attr) : not_set_up;
}

int wclose() {
  Kit* k = current_kit();
  return k ? k->wclose() : not_set_up;
}

// With no kit, the answer is cleared, as it is for Esc.
int wgetns(std::string& answer, int limit) {
  Kit* k = current_kit();
  if (k) return k->wgetns(answer, limit);
  answer.clear();
  return not_set_up;
}

int wgetns(std::string& answer, int limit, std::string_view initial) {
  Kit* k = current_kit();
  if (k) return k->wgetns(answer, limit, initial);
  answer.clear();
  return not_set_up;
}

// A longest of 0 or less returns false without reaching the kit, because a negative value would
// convert to a huge size_t.
bool wscanf(int& number, int longest, std::string_view initial) {
  Kit* k = current_kit();
  return k && longest > 0 ? k->wscanf(number, static_cast<std::size_t>(longest), initial) : false;
}

bool wscanf(int& number) {
  Kit* k = current_kit();
  return k ? k->wscanf(number) : false;
}

bool wscanf(int& number, int longest) {
  Kit* k = current_kit();
  return k && longest > 0 ? k->wscanf(number, static_cast<std::size_t>(longest)) : false;
}

int wait_key() {
  Kit* k = current_kit();
  return k ? k->wait_key() : not_set_up;
}

// With no kit installed, input counts as already ended.
bool input_ended() {
  Kit* k = current_kit();
  return k ? k->input_ended() : true;
}

bool console_on_screen() {
  Kit* k = current_kit();
  return k && k->console_on_screen();
}

// Text not drawn on the screen follows display_kit().console. Before videoinit, that route is the
// default standard output or whatever use_node_screen set.
void console_write(std::string_view text) {
  Kit* k = current_kit();
  if (k && k->console_on_screen()) {
    k->console(text);
    return;
  }
  switch (display_kit().console) {
    case ConsoleRoute::standard_error:
      FdSink(2).write(text.data(), text.size());
      return;
    case ConsoleRoute::nowhere:
      return;
    // Covers standard output, and also the screen route when the kit does not draw console text.
    default:
      FdSink(1).write(text.data(), text.size());
  }
}

}  // namespace video
