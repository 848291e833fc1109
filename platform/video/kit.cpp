/*
 * Implements a windowed text interface on a screen model. Every drawing call changes cells through
 * put(), and done() renders the damaged cells through the writer to the sink, or just drops the
 * damage when there is no sink. Windows live in windows_, with handle i at index i-1, and are
 * never removed; open_order_ lists the open ones in opening order, and active_ is the handle
 * drawing goes to, 0 when none. Each window keeps the cells and states it covered for wclose to
 * put back. Input fields read keys_ between begin() and finish(), and console text is typed over
 * the whole screen at the display cursor.
 */
#include "platform/video/kit.hpp"

#include <algorithm>
#include <array>
#include <climits>

#include "platform/video/cp437.hpp"

namespace video {

namespace {

// A border style's 13 characters: corners, lines and sides, then the
// cross and the T joints (left, right, top, bottom).
enum BoxPart {
  top_left,
  top,
  top_right,
  left,
  right,
  bottom_left,
  bottom,
  bottom_right,
  cross,
  left_t,
  right_t,
  top_t,
  bottom_t
};
using Box = std::array<std::uint8_t, 13>;
// Indexed first by the style number callers pass (wopen's btype or whline's style, 0 to 3 as
// valid_style checks), then by BoxPart.
constexpr std::array<Box, 4> boxes = {{
    {0xDA, 0xC4, 0xBF, 0xB3, 0xB3, 0xC0, 0xC4, 0xD9, 0xC5, 0xC3, 0xB4, 0xC2, 0xC1},  // single
    {0xC9, 0xCD, 0xBB, 0xBA, 0xBA, 0xC8, 0xCD, 0xBC, 0xCE, 0xCC, 0xB9, 0xCB, 0xCA},  // double
    {0xD6, 0xC4, 0xB7, 0xBA, 0xBA, 0xD3, 0xC4, 0xBD, 0xD7, 0xC7, 0xB6, 0xD2,
     0xD0},  // single-h, double-v
    {0xD5, 0xCD, 0xB8, 0xB3, 0xB3, 0xD4, 0xCD, 0xBE, 0xD8, 0xC6, 0xB5, 0xD1,
     0xCF},  // double-h, single-v
}};
constexpr int ok = 0;
constexpr int refused = 1;
// esc_pressed has the same value as refused, so wgetns returns 1 both when it has no key source
// and when Esc ended the field.
constexpr int esc_pressed = 1;

// The Kit that current_kit returns; it is null until use_kit is called and is not owned here.
Kit* installed = nullptr;

bool valid_style(int style) {
  return style >= 0 && style < static_cast<int>(boxes.size());
}

}  // namespace

Kit* current_kit() {
  return installed;
}
void use_kit(Kit* kit) {
  installed = kit;
}

Kit::Kit(KitOptions options)
    : screen_(options.rows),
      writer_(options.monochrome),
      sink_(options.sink),
      keys_(options.keys),
      monochrome_(options.monochrome),
      console_on_screen_(options.console_on_screen) {}

// On a monochrome display every attribute collapses to one of three values. A full background
// (bits 4-6 all set) gives 0x70, otherwise intensity gives 0x0F, else 0x07. For example, 0x1E
// gives 0x0F and 0xF4 gives 0x70, dropping blink.
std::uint8_t Kit::shown(int attr) const {
  const auto a = static_cast<std::uint8_t>(attr);
  if (!monochrome_) return a;
  if ((a & 0x70) == 0x70) return 0x70;
  return (a & 0x08) ? 0x0F : 0x07;
}

// In bios mode, put() sends each changed cell as it is drawn; in direct mode, cells wait for
// done().
int Kit::setvparam(int mode) {
  if (mode == output_direct)
    output_ = Output::direct;
  else if (mode == output_bios)
    output_ = Output::bios;
  else
    return refused;
  return ok;
}

// Handles are 1-based indexes into windows_, and the handle of a closed window yields null.
Kit::Window* Kit::active_window() {
  if (active_ <= 0 || active_ > static_cast<int>(windows_.size())) return nullptr;
  Window& w = windows_[static_cast<std::size_t>(active_ - 1)];
  return w.open ? &w : nullptr;
}

void Kit::put(int row, int col, Cell cell) {
  screen_.put(row, col, cell);
  if (output_ == Output::bios && sink_ && screen_.damaged()) {
    writer_.render(screen_);
    writer_.flush(*sink_);
  }
}

// Without a sink, the damage is dropped so it does not pile up for a later render. With one, the
// cells, the cursor move and the attribute reset go out in a single flush.
void Kit::done() {
  if (!sink_) {
    screen_.clear_damage();
    return;
  }
  writer_.render(screen_);
  writer_.place_cursor(screen_.cursor());
  writer_.reset_attribute();
  writer_.flush(*sink_);
}

void Kit::sync_cursor(const Window& w) {
  screen_.set_cursor({w.srow + 1 + w.row, w.scol + 1 + w.col});
}

void Kit::fill_interior(Window& w, std::uint8_t attr) {
  for (int r = w.srow + 1; r < w.erow; ++r) {
    for (int c = w.scol + 1; c < w.ecol; ++c) put(r, c, {' ', attr});
  }
}

// The call is refused with handle 0 unless the frame lies on the screen and leaves at least one
// interior row and column; for example, srow 2 and erow 4 give a single interior row.
WINDOW Kit::wopen(int srow, int scol, int erow, int ecol, int btype, int battr, int wattr) {
  if (srow < 0 || scol < 0 || erow >= screen_.rows() || ecol >= Screen::cols || erow - srow < 2 ||
      ecol - scol < 2 || !valid_style(btype)) {
    return 0;
  }
  Window w;
  w.srow = srow, w.scol = scol, w.erow = erow, w.ecol = ecol, w.btype = btype;
  w.battr = shown(battr), w.wattr = shown(wattr), w.tattr = w.wattr;
  w.open = true;
  // The covered cells, border included, are saved row by row with their states, and wclose
  // restores them in the same order.
  for (int r = srow; r <= erow; ++r) {
    for (int c = scol; c <= ecol; ++c) {
      w.beneath.push_back(screen_.at(r, c));
      w.beneath_state.push_back(screen_.state(r, c));
    }
  }
  const Box& box = boxes[static_cast<std::size_t>(btype)];
  const auto border = [&](int r, int c, BoxPart part) { put(r, c, {box[part], w.battr}); };
  border(srow, scol, top_left);
  for (int c = scol + 1; c < ecol; ++c) border(srow, c, top);
  border(srow, ecol, top_right);
  for (int r = srow + 1; r < erow; ++r) {
    border(r, scol, left);
    for (int c = scol + 1; c < ecol; ++c) put(r, c, {' ', w.wattr});
    border(r, ecol, right);
  }
  border(erow, scol, bottom_left);
  for (int c = scol + 1; c < ecol; ++c) border(erow, c, bottom);
  border(erow, ecol, bottom_right);

  windows_.push_back(std::move(w));
  // The handle is the new size of windows_, so handles run 1, 2, 3 and the handle of a closed
  // window is never given out again.
  const auto handle = static_cast<WINDOW>(windows_.size());
  open_order_.push_back(handle);
  active_ = handle;
  sync_cursor(windows_.back());
  done();
  return handle;
}

int Kit::wtitle(std::string_view title, int position, int attr) {
  Window* w = active_window();
  if (!w || position < 1 || position > 3) return refused;
  std::string text = cp437::from_text(title);
  const int width = w->width();
  const int first = w->scol + 1;  // first interior column
  int start = first;
  // Titles are written over the top border row. Worked case with width() 20 and a 5-byte title:
  // position 1 starts at scol+2, position 2 at the first interior column plus 10-2, and position 3
  // at ecol-6, ending one border cell short of the corner. A title wider than the interior is cut
  // to that width and starts at the first interior column.
  if (static_cast<int>(text.size()) > width) {
    text.resize(static_cast<std::size_t>(width));
  } else {
    const int len = static_cast<int>(text.size());
    if (position == 1) start = width - 3 >= len ? w->scol + 2 : first;
    if (position == 2) start = width - 2 >= len ? first + width / 2 - len / 2 : first;
    if (position == 3) start = width - len > 2 ? w->ecol - 1 - len : w->ecol - len;
  }
  const std::uint8_t a = shown(attr);
  for (std::size_t i = 0; i < text.size(); ++i) {
    put(w->srow, start + static_cast<int>(i), {static_cast<std::uint8_t>(text[i]), a});
  }
  done();
  return ok;
}

int Kit::wactiv(WINDOW handle) {
  if (handle <= 0 || handle > static_cast<int>(windows_.size()) ||
      !windows_[static_cast<std::size_t>(handle - 1)].open) {
    return refused;
  }
  // Activating the active window leaves the display cursor where console
  // text may have moved it; the file list's writers rely on that.
  if (handle == active_) return ok;
  if (Window* old = active_window()) {
    // The window being left keeps the display cursor as its own when it
    // stands inside it, so a console message's line end is not forgotten.
    const int row = screen_.cursor().row - (old->srow + 1);
    const int col = screen_.cursor().col - (old->scol + 1);
    if (row >= 0 && row < old->height() && col >= 0 && col < old->width())
      old->row = row, old->col = col;
  }
  active_ = handle;
  sync_cursor(windows_[static_cast<std::size_t>(handle - 1)]);
  done();
  return ok;
}

int Kit::wtextattr(int attr) {
  Window* w = active_window();
  if (!w) return refused;
  w->tattr = shown(attr);
  return ok;
}

int Kit::wgotoxy(int row, int col) {
  Window* w = active_window();
  if (!w || row < 0 || col < 0 || row >= w->height() || col >= w->width()) return refused;
  w->row = row;
  w->col = col;
  sync_cursor(*w);
  done();
  return ok;
}

// Reports the display cursor relative to the interior origin, not the window's stored position. If
// console text moved the cursor out of the window, the values fall outside the interior, and
// nothing clamps them.
int Kit::wreadcur(int* row, int* col) const {
  if (active_ <= 0 || active_ > static_cast<int>(windows_.size())) return refused;
  const Window& w = windows_[static_cast<std::size_t>(active_ - 1)];
  if (!w.open) return refused;
  *row = screen_.cursor().row - (w.srow + 1);
  *col = screen_.cursor().col - (w.scol + 1);
  return ok;
}

void Kit::next_row(Window& w) {
  w.col = 0;
  if (w.row + 1 < w.height()) {
    ++w.row;
    return;
  }
  // Scroll the interior up one row; the border stays as it is.
  const int top_row = w.srow + 1, last_row = w.erow - 1;
  for (int r = top_row; r < last_row; ++r) {
    // The scroll copies cells through put(), so the moved cells are marked damaged. The freed
    // bottom row takes the window attribute, not the text attribute.
    for (int c = w.scol + 1; c < w.ecol; ++c) put(r, c, screen_.at(r + 1, c));
  }
  for (int c = w.scol + 1; c < w.ecol; ++c) put(last_row, c, {' ', w.wattr});
}

void Kit::print_char(Window& w, std::uint8_t ch) {
  switch (ch) {
    case '\n':
      next_row(w);
      return;
    case '\r':
      w.col = 0;
      return;
    case '\b':
      // Backspace only moves the cursor; the character stays on screen.
      if (w.col > 0) --w.col;
      return;
    case '\a':
      return;
    case '\t':
      // Tab pads with spaces up to the next column that is a multiple of 8. A wrap resets the
      // column to 0, which also stops the loop.
      do print_char(w, ' ');
      while (w.col % 8 != 0);
      return;
    default:
      put(w.srow + 1 + w.row, w.scol + 1 + w.col, {ch, w.tattr});
      // Writing the last column wraps at once, so the cursor never rests past the interior.
      if (++w.col >= w.width()) next_row(w);
  }
}

int Kit::wprintf(std::string_view text) {
  Window* w = active_window();
  if (!w) return refused;
  for (char ch : cp437::from_text(text)) {
    print_char(*w, static_cast<std::uint8_t>(ch));
    sync_cursor(*w);
  }
  done();
  return ok;
}

int Kit::wclreol() {
  Window* w = active_window();
  if (!w) return refused;
  const int r = w->srow + 1 + w->row;
  // Clears from the cursor to the right edge in the text attribute without moving the cursor.
  for (int c = w->scol + 1 + w->col; c < w->ecol; ++c) put(r, c, {' ', w->tattr});
  done();
  return ok;
}

int Kit::whline(int row, int col, int length, int style, int attr) {
  Window* w = active_window();
  if (!w || row < 0 || row >= w->height() || length <= 0 || !valid_style(style)) return refused;
  const Box& line = boxes[static_cast<std::size_t>(style)];
  const Box& frame = boxes[static_cast<std::size_t>(w->btype)];
  const std::uint8_t a = shown(attr);
  const int r = w->srow + 1 + row;
  const int from = std::max(col, 0);
  // col may be negative or run past the edge, and only the part inside the interior is drawn; for
  // example, col -3 with length 5 draws columns 0 and 1.
  const int to = std::min(col + length - 1, w->width() - 1);  // cells outside are not drawn
  if (from > to) return refused;
  // A style-2 line in a style-1 window gets T joints because both styles have equal side entries;
  // a style-0 line there gets none.
  for (int c = from; c <= to; ++c) put(r, w->scol + 1 + c, {line[top], a});
  // A line that reaches a side whose vertical stroke matches its own
  // joins it with a T.
  if (from == 0 && frame[left] == line[left]) put(r, w->scol, {line[left_t], a});
  if (to == w->width() - 1 && frame[right] == line[right]) put(r, w->ecol, {line[right_t], a});
  done();
  return ok;
}

int Kit::wcclear(int attr) {
  Window* w = active_window();
  if (!w) return refused;
  // Fills with the given attribute but leaves the window and text attributes as they were.
  fill_interior(*w, shown(attr));
  w->row = 0;
  w->col = 0;
  sync_cursor(*w);
  done();
  return ok;
}

int Kit::wclose() {
  Window* w = active_window();
  if (!w) return refused;
  std::size_t i = 0;
  for (int r = w->srow; r <= w->erow; ++r) {
    for (int c = w->scol; c <= w->ecol; ++c, ++i) {
      screen_.restore(r, c, w->beneath[i], w->beneath_state[i]);
    }
  }
  w->open = false;
  w->beneath.clear();
  w->beneath_state.clear();
  // The window opened last among those still open becomes active, which need not be the window
  // that was active before this one.
  std::erase(open_order_, active_);
  active_ = open_order_.empty() ? 0 : open_order_.back();
  if (Window* next = active_window()) sync_cursor(*next);
  done();
  return ok;
}

// The editing both input kinds share: a printable character is taken and
// echoed while there is room; Backspace takes the last one back.
void Kit::edit(Window& w, std::string& typed, std::size_t limit, const Key& k) {
  // Any key that is not a character is handled as Backspace; callers pass only these two kinds.
  if (k.kind == KeyKind::character) {
    if (typed.size() < limit) {
      typed += k.ch;
      print_char(w, static_cast<std::uint8_t>(k.ch));
    }
    return;
  }
  if (typed.empty()) return;
  typed.pop_back();
  // Backspace at the start of a row steps back to the last column of the row above, undoing
  // print_char's wrap, and then blanks the vacated cell.
  if (w.col > 0) {
    --w.col;
  } else if (w.row > 0) {
    --w.row;
    w.col = w.width() - 1;
  }
  put(w.srow + 1 + w.row, w.scol + 1 + w.col, {' ', w.tattr});
}

int Kit::wgetns(std::string& answer, int limit, std::string_view initial) {
  Window* w = active_window();
  answer.clear();
  if (!w) return refused;
  if (!keys_) return esc_pressed;
  keys_->begin();
  // A negative limit allows no characters, and an initial answer longer than the limit is cut to
  // it.
  std::string typed;
  // A pre-filled answer stands as if typed: Enter keeps it.
  for (char c : initial)
    edit(*w, typed, static_cast<std::size_t>(limit < 0 ? 0 : limit), Key{KeyKind::character, c});
  sync_cursor(*w);
  done();
  int result = ok;
  for (bool editing = true; editing;) {
    const Key k = keys_->next();
    switch (k.kind) {
      case KeyKind::character:
      case KeyKind::backspace:
        edit(*w, typed, static_cast<std::size_t>(limit < 0 ? 0 : limit), k);
        break;
      case KeyKind::enter:
      case KeyKind::end:  // input ended: take what was typed
        answer = typed;
        editing = false;
        break;
      case KeyKind::escape:
        // The answer is empty: so is the field, or the form would show
        // what the file does not hold.
        while (!typed.empty()) edit(*w, typed, typed.size(), Key{KeyKind::backspace});
        result = esc_pressed;
        editing = false;
        break;
      case KeyKind::ignored:
        break;
    }
    sync_cursor(*w);
    done();
  }
  keys_->finish();
  return result;
}

bool Kit::wscanf(int& number, std::size_t longest, std::string_view initial) {
  Window* w = active_window();
  // Returns false, leaving number unchanged, when there is no window or key source, when only
  // blanks were typed, or when no digit follows the sign.
  if (!w || !keys_) return false;
  keys_->begin();
  std::string typed;
  for (char c : initial) edit(*w, typed, longest, Key{KeyKind::character, c});
  sync_cursor(*w);
  done();
  for (bool editing = true; editing;) {
    const Key k = keys_->next();
    switch (k.kind) {
      case KeyKind::character:
      case KeyKind::backspace:
        edit(*w, typed, longest, k);
        break;
      case KeyKind::enter:
        // Enter moves the window cursor to the start of the next row. End of input stops without
        // moving it, and Esc does nothing here.
        next_row(*w);
        editing = false;
        break;
      case KeyKind::end:
        editing = false;
        break;
      case KeyKind::escape:
      case KeyKind::ignored:
        break;
    }
    sync_cursor(*w);
    done();
  }
  keys_->finish();

  // As scanf("%d"): blanks, an optional sign, then digits up to the first
  // other character. Too large a number stops at the int range.
  std::size_t i = typed.find_first_not_of(" \t");
  if (i == std::string::npos) return false;
  bool negative = false;
  if (typed[i] == '+' || typed[i] == '-') negative = typed[i++] == '-';
  long long value = 0;
  bool digits = false;
  for (; i < typed.size() && typed[i] >= '0' && typed[i] <= '9'; ++i) {
    digits = true;
    // The value is capped at INT_MAX+1 so that "-2147483648" still gives INT_MIN. After the clamp,
    // "99999999999" gives INT_MAX and "-99999999999" gives INT_MIN.
    value = std::min<long long>(value * 10 + (typed[i] - '0'), static_cast<long long>(INT_MAX) + 1);
  }
  if (!digits) return false;
  if (negative) value = -value;
  number = static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
  return true;
}

void Kit::teletype(std::uint8_t ch) {
  Position p = screen_.cursor();
  const auto line_feed = [&] {
    // At the bottom, the cursor stays on the last row while both the terminal and the model scroll
    // up one line, so the two stay in step.
    if (++p.row < screen_.rows()) return;
    p.row = screen_.rows() - 1;
    if (sink_) {
      // What is drawn so far goes out before the terminal scrolls it.
      writer_.render(screen_);
      writer_.scroll(screen_.rows() - 1);
    }
    screen_.scroll_up(0x07);
  };
  switch (ch) {
    case '\n':
      p.col = 0;
      line_feed();
      break;
    case '\r':
      p.col = 0;
      break;
    case '\b':
      if (p.col > 0) --p.col;
      break;
    case '\a':
      break;
    case '\t':
      do teletype(' ');
      while (screen_.cursor().col % 8 != 0);
      return;
    default: {
      // The teletype keeps the attribute of the cell it writes into.
      const bool known = screen_.state(p.row, p.col) == CellState::written;
      put(p.row, p.col, {ch, known ? screen_.at(p.row, p.col).attr : std::uint8_t{0x07}});
      // The teletype wraps at the full screen width, not at a window's interior.
      if (++p.col >= Screen::cols) {
        p.col = 0;
        line_feed();
      }
    }
  }
  screen_.set_cursor(p);
}

void Kit::console(std::string_view text) {
  // A single done() covers the whole text, so in direct mode it goes out in one flush.
  for (char ch : cp437::from_text(text)) teletype(static_cast<std::uint8_t>(ch));
  done();
}

// What pwxsetup asks of the keys beyond its input fields: one key, any
// key, for its closing prompt, and whether the keys have run out.
int Kit::wait_key() {
  // Without a key source, it returns 1 at once. Otherwise it waits for one key of any kind, end of
  // input included, and returns 0.
  if (!keys_) return 1;
  keys_->begin();
  keys_->next();
  keys_->finish();
  return 0;
}

bool Kit::input_ended() const {
  return keys_ == nullptr || keys_->ended();
}

}  // namespace video
