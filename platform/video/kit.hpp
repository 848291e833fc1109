#pragma once
// The window kit's engine: windows drawn into a Screen, rendered through a
// TerminalWriter to a Sink. The free functions of window.hpp act on the
// kit installed with use_kit() (videoinit installs one for the display);
// tests and benchmarks build their own Kit over a headless screen.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/video/keys.hpp"
#include "platform/video/screen.hpp"
#include "platform/video/terminal_writer.hpp"
#include "platform/video/window.hpp"

namespace video {

struct KitOptions {
  int rows = Screen::min_rows;
  bool monochrome = false;         // reduce attributes as a mode-7 display shows them
  Sink* sink = nullptr;            // null: the screen lives in memory only
  KeySource* keys = nullptr;       // null: input ends at once
  bool console_on_screen = false;  // console text goes through the screen
};

class Kit {
 public:
  explicit Kit(KitOptions options);

  // Status results as the old kit gave them: 0 for success.
  int setvparam(int mode);

  WINDOW wopen(int srow, int scol, int erow, int ecol, int btype, int battr, int wattr);
  int wtitle(std::string_view title, int position, int attr);
  int wactiv(WINDOW w);
  int wtextattr(int attr);
  int wgotoxy(int row, int col);
  int wreadcur(int* row, int* col) const;
  int wprintf(std::string_view text);
  int wclreol();
  int whline(int row, int col, int length, int style, int attr);
  int wcclear(int attr);
  int wclose();
  int wgetns(std::string& answer, int limit, std::string_view initial = {});
  bool wscanf(int& number, std::size_t longest = 16, std::string_view initial = {});
  int wait_key();
  bool input_ended() const;

  // Console text at the hardware cursor with teletype rules: wrap at
  // column 80, the whole screen scrolls at the bottom, "\n" is CR LF as in
  // a DOS text-mode stream.
  void console(std::string_view text);
  bool console_on_screen() const { return console_on_screen_; }

  WINDOW active() const { return active_; }
  const Screen& screen() const { return screen_; }
  bool monochrome() const { return monochrome_; }
  // The attribute as this display shows it.
  std::uint8_t shown(int attr) const;

 private:
  enum class Output {
    direct,  // changed cells collected, one write per operation (output_direct)
    bios,    // one write per character drawn (output_bios)
  };
  struct Window {
    int srow = 0, scol = 0, erow = 0, ecol = 0;
    int btype = 0;
    std::uint8_t battr = 0, wattr = 0, tattr = 0;
    int row = 0, col = 0;  // the window's cursor, interior-relative
    bool open = false;
    std::vector<Cell> beneath;
    std::vector<CellState> beneath_state;
    int height() const { return erow - srow - 1; }
    int width() const { return ecol - scol - 1; }
  };

  Window* active_window();
  void put(int row, int col, Cell cell);
  void print_char(Window& w, std::uint8_t ch);
  void edit(Window& w, std::string& typed, std::size_t limit, const Key& k);
  void next_row(Window& w);
  void sync_cursor(const Window& w);
  void fill_interior(Window& w, std::uint8_t attr);
  void teletype(std::uint8_t ch);
  void done();  // end of one operation: send what it drew

  Screen screen_;
  TerminalWriter writer_;
  Sink* sink_;
  KeySource* keys_;
  bool monochrome_;
  bool console_on_screen_;
  Output output_ = Output::direct;
  std::vector<Window> windows_;  // handle h is windows_[h - 1]
  std::vector<WINDOW> open_order_;
  WINDOW active_ = 0;
};

// The kit the free functions use; null until videoinit (or a test) sets one.
Kit* current_kit();
void use_kit(Kit* kit);

}  // namespace video
