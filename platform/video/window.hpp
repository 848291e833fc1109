#pragma once
// The window kit: text windows over a screen of CP437 cells (a character
// and an attribute byte), 80 columns and at least 25 rows, with a
// hardware cursor. Rows and columns count from 0; positions inside a
// window are relative to the top-left cell of its interior. Operations
// requested before videoinit() do nothing. Status results: 0 success.
// videoinit() draws on the controlling terminal (/dev/tty), or keeps the
// screen in memory when there is none; kit.hpp has the engine behind these
// functions for tests.
//
// Border styles (btype): 0 single lines; 1 double lines; 2 single
// horizontal and double vertical lines; 3 double horizontal and single
// vertical lines.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/video/display.hpp"

namespace video {

using WINDOW = std::int16_t;

inline constexpr int output_direct = 0;  // setvparam: batched writes
inline constexpr int output_bios = 2;    // setvparam: one write per character

int videoinit();
// pinwex's node screen: videoinit then draws where place_node_screen said
// (display.hpp), never on the terminal that is the caller's line
// `caller_fd` (-1 when no line is open), and console text never goes to
// that line. Call before videoinit and before any console text.
void use_node_screen(int caller_fd);
// Where the node screen goes; pinwex's main sets it from the sysop's
// choice. Unset: the controlling terminal.
void place_node_screen(ScreenTarget target);
int setvparam(int mode);
WINDOW wopen(int srow, int scol, int erow, int ecol, int btype, int battr, int wattr);
int wtitle(std::string_view title, int position, int attr);
int wactiv(WINDOW w);
int wtextattr(int attr);
int wgotoxy(int row, int col);
int wreadcur(int* row, int* col);
// Prints already formatted text at the active window's cursor.
int wprintf(std::string_view text);
int wclreol();
int whline(int row, int col, int length, int style, int attr);
int wcclear(int attr);
int wclose();
// Text field input into `answer`, at most `limit` characters. Returns 0
// for Enter (or the end of input: what was typed), 1 for Esc (answer "",
// the typed characters blanked on screen).
int wgetns(std::string& answer, int limit);
// The same with the field pre-filled by `initial` (cut to `limit`), as
// if typed: Enter keeps it, Backspace erases it, Esc empties it.
int wgetns(std::string& answer, int limit, std::string_view initial);
// Number input as scanf("%d"), up to 16 characters; Esc is ignored, Enter
// moves to column 0 of the next row. False (number untouched) when no
// number was typed.
bool wscanf(int& number);
// The same with the typed line held to `longest` characters.
bool wscanf(int& number, int longest);
bool wscanf(int& number, int longest, std::string_view initial);
// Waits for one key press; any key ends the wait, function keys included.
int wait_key();
// True once the keys have run out (terminal gone, standard input at its
// end): the last field was not finished by the person at the keyboard.
bool input_ended();

// Console output (standard output) at the hardware cursor, as DOS printed
// it: through the screen when standard output is the display's terminal
// and the screen is up; straight to standard output otherwise.
void console_write(std::string_view text);
// True when console text goes through the drawn screen.
bool console_on_screen();

}  // namespace video
