// Text and number input fed from a scripted key source, key decoding of
// terminal bytes, and raw mode on a pseudo terminal.
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/host/exit_hooks.hpp"
#include "tests/support/scripted_keys.hpp"
#include "tests/support/table.hpp"
#include "tests/video/kit_fixture.hpp"

namespace {

using testsupport::for_each_row;
using testsupport::ScriptedKeys;
using video::Key;
using video::KeyKind;
using video::Kit;
using video::KitOptions;
using videotest::chars;

// Named keys for scripted input; fkey stands for a function key, which decodes as ignored.
constexpr Key esc{KeyKind::escape};
constexpr Key bs{KeyKind::backspace};
constexpr Key enter{KeyKind::enter};
constexpr Key fkey{KeyKind::ignored};

TEST(TextField, InputRules) {
  struct Case {
    const char* name;
    std::string typed;       // bytes as the terminal sends them
    std::vector<Key> extra;  // keys after them
    int limit;
    std::string answer;
    std::string shown;  // the field on screen afterwards (8 cells)
    int result;
  };
  // With "ABC\x7f\x08X\r", 0x7F and 0x08 both erase one character, C then B, leaving "AX"; with
  // limit 2, "YNX" keeps "YN" and drops the X.
  const std::vector<Case> cases = {
      {"typed and entered", "LMP\r", {}, 20, "LMP", "LMP     ", 0},
      {"beyond the limit ignored", "YNX\r", {}, 2, "YN", "YN      ", 0},
      {"backspace removes and blanks", "ABC\x7f\x08X\r", {}, 20, "AX", "AX      ", 0},
      {"backspace with nothing typed",
       "\x7f"
       "A\r",
       {},
       20,
       "A",
       "A       ",
       0},
      {"escape empties answer and field", "ABC", {esc}, 20, "", "        ", 1},
      {"cursor and function keys ignored", "A\x1b[A\x1b[15~\x1bOPB\r", {}, 20, "AB", "AB      ", 0},
      {"control characters ignored", "A\x01\tB\r", {}, 20, "AB", "AB      ", 0},
      {"no more keys takes what was typed", "AB", {}, 20, "AB", "AB      ", 0},
  };
  // Each row gets its own keys and kit, so no typed state or screen carries over between rows.
  for_each_row(cases, [&](const Case& c) {
    ScriptedKeys keys;
    keys.type(c.typed);
    for (Key k : c.extra) keys.push(k);
    Kit kit(KitOptions{.keys = &keys});
    // The field is at window position (0, 26); on screen that is row 4 + 1 = 5 and column 11 + 1 +
    // 26 = 38, one cell in from the window's corner.
    kit.wopen(4, 11, 12, 70, 2, 0x0E, 0x0F);
    kit.wgotoxy(0, 26);
    kit.wtextattr(0x09);
    // The answer starts as "old", so each row shows that wgetns replaces it, and Escape empties
    // it.
    std::string answer = "old";
    EXPECT_EQ(c.result, kit.wgetns(answer, c.limit)) << c.name;
    EXPECT_EQ(c.answer, answer) << c.name;
    EXPECT_EQ(c.shown, chars(kit.screen(), 5, 38, 8)) << c.name;
    // Typed characters take the attribute set by wtextattr (0x09), not the window's; checked only
    // when something was typed.
    if (!c.answer.empty()) {
      EXPECT_EQ(0x09, kit.screen().at(5, 38).attr) << c.name;
    }
  });
}

TEST(NumberField, ReadsLikeScanfD) {
  struct Case {
    std::string typed;
    bool ok;
    int number;
  };
  // As with scanf %d: blanks before the number are skipped, a sign must touch its digits, text
  // after the digits is dropped, and 99999999999 saturates to 2147483647; when there are no digits
  // the result is false and n keeps 99.
  const std::vector<Case> cases = {
      {"3\r", true, 3},
      {"  12\r", true, 12},
      {"-4\r", true, -4},
      {"+7x\r", true, 7},
      {"42abc\r", true, 42},
      {"abc\r", false, 99},
      {"\r", false, 99},
      {"- 5\r", false, 99},
      {"99999999999\r", true, 2147483647},
      {"1\x7f"
       "2\r",
       true, 2},
  };
  for_each_row(cases, [&](const Case& c) {
    ScriptedKeys keys;
    keys.type(c.typed);
    Kit kit(KitOptions{.keys = &keys});
    kit.wopen(13, 7, 19, 74, 3, 0x02, 0x0F);
    kit.wgotoxy(0, 26);
    int n = 99;
    EXPECT_EQ(c.ok, kit.wscanf(n)) << c.typed;
    EXPECT_EQ(c.number, n) << c.typed;
  });
}

TEST(NumberField, EscapeIsIgnoredAndEnterEndsTheLine) {
  // Esc, '3', Esc, a function key, Enter: wscanf skips both Escapes and the function key and reads
  // 3.
  ScriptedKeys keys{esc, {KeyKind::character, '3'}, esc, fkey, enter};
  Kit kit(KitOptions{.keys = &keys});
  kit.wopen(13, 7, 19, 74, 3, 0x02, 0x0F);
  kit.wgotoxy(0, 26);
  int n = 0;
  ASSERT_TRUE(kit.wscanf(n));
  EXPECT_EQ(3, n);
  int row = -1, col = -1;
  kit.wreadcur(&row, &col);
  // Enter ends the line and leaves the cursor at the start of the next window row, (1, 0).
  EXPECT_EQ(1, row);
  EXPECT_EQ(0, col);
}

// Bytes that arrive with pauses: -1 stands for "nothing within the wait".
class TimedBytes : public video::ByteReader {
 public:
  explicit TimedBytes(std::initializer_list<int> bytes) : bytes_(bytes) {}
  explicit TimedBytes(const std::vector<int>& bytes) : bytes_(bytes.begin(), bytes.end()) {}
  // The timeout is ignored: a -1 entry plays a wait that ran out with no byte, and an empty queue
  // keeps returning -1.
  int read_byte(int) override {
    if (bytes_.empty()) return -1;
    const int b = bytes_.front();
    bytes_.pop_front();
    return b;
  }

 private:
  std::deque<int> bytes_;
};

TEST(KeyDecoding, LoneEscapeIsToldApartFromSequencesByTheWait) {
  // A 27 followed by -1 is a lone Esc; 27 '[' '2' '4' '~' and 27 'O' 'Q' are each one ignored key;
  // once the bytes run out, decoding gives end.
  TimedBytes in{27, -1, 27, '[', '2', '4', '~', 'a', 27, 'O', 'Q', '\r'};
  EXPECT_EQ(KeyKind::escape, video::decode_key(in, 50).kind);
  EXPECT_EQ(KeyKind::ignored, video::decode_key(in, 50).kind);  // F12
  const Key a = video::decode_key(in, 50);
  EXPECT_EQ(KeyKind::character, a.kind);
  EXPECT_EQ('a', a.ch);
  EXPECT_EQ(KeyKind::ignored, video::decode_key(in, 50).kind);  // F2
  EXPECT_EQ(KeyKind::enter, video::decode_key(in, 50).kind);
  EXPECT_EQ(KeyKind::end, video::decode_key(in, 50).kind);
}

// Only Esc "[" and Esc "O" start a sequence. An Esc followed at once by
// any other byte (typed ahead, pasted, piped) is Esc and then that key.
TEST(KeyDecoding, EscapeFollowedByAnotherKeyIsTwoKeys) {
  struct Case {
    const char* what;
    std::vector<int> bytes;
    std::vector<KeyKind> keys;
    std::string chars;  // the characters among them, in order
  } cases[] = {
      {"Esc then a letter",
       {27, 'L', 'M', '\r'},
       {KeyKind::escape, KeyKind::character, KeyKind::character, KeyKind::enter},
       "LM"},
      {"Esc then Enter", {27, '\r'}, {KeyKind::escape, KeyKind::enter}, ""},
      {"Esc Esc then a cursor key",
       {27, 27, '[', 'A', 'x'},
       {KeyKind::escape, KeyKind::ignored, KeyKind::character},
       "x"},
      {"Esc then Backspace", {27, 127}, {KeyKind::escape, KeyKind::backspace}, ""},
      {"Esc then a digit", {27, '5'}, {KeyKind::escape, KeyKind::character}, "5"},
      {"a sequence is still one key",
       {27, 'O', 'P', 27, '[', '1', '5', '~', 'y'},
       {KeyKind::ignored, KeyKind::ignored, KeyKind::character},
       "y"},
  };
  // Keys are decoded until end, collecting each kind and the characters among them.
  for_each_row(cases, [&](const Case& c) {
    TimedBytes in(c.bytes);
    std::vector<KeyKind> got;
    std::string chars;
    for (Key k = video::decode_key(in, 50); k.kind != KeyKind::end; k = video::decode_key(in, 50)) {
      got.push_back(k.kind);
      if (k.kind == KeyKind::character) chars += k.ch;
    }
    EXPECT_EQ(got, c.keys);
    EXPECT_EQ(chars, c.chars);
  });
  // Typed for a scripted form, the same.
  ScriptedKeys scripted;
  // ScriptedKeys splits typed bytes the same way: Esc, then 'N', then Enter.
  scripted.type("\x1bN\r");
  EXPECT_EQ(scripted.next().kind, KeyKind::escape);
  EXPECT_EQ(scripted.next().ch, 'N');
  EXPECT_EQ(scripted.next().kind, KeyKind::enter);
}

TEST(TerminalKeys, RawWhileReadingAndRestoredAfterwards) {
  int master = -1, slave = -1;
  ASSERT_EQ(0, ::openpty(&master, &slave, nullptr, nullptr, nullptr));
  termios before{};
  ASSERT_EQ(0, ::tcgetattr(slave, &before));
  ASSERT_TRUE(before.c_lflag & ICANON);

  auto keys = video::terminal_keys(slave, true);
  // Typed before the field starts: a key and an escape sequence, then a
  // lone Esc that only the wait tells apart.
  ASSERT_EQ(5, ::write(master, "x\x1b[Dy", 5));
  keys->begin();
  termios during{};
  ::tcgetattr(slave, &during);
  EXPECT_FALSE(during.c_lflag & ICANON);
  EXPECT_FALSE(during.c_lflag & ECHO);
  // Raw means no line editing and no echo, but signal keys stay on.
  EXPECT_TRUE(during.c_lflag & ISIG);  // Ctrl-C still ends the program
  EXPECT_EQ('x', keys->next().ch);
  // Esc [ D arrives as one ignored key between x and y.
  EXPECT_EQ(KeyKind::ignored, keys->next().kind);
  EXPECT_EQ('y', keys->next().ch);
  ASSERT_EQ(1, ::write(master, "\x1b", 1));
  // A lone Esc written later decodes as escape once the wait passes with no byte after it.
  EXPECT_EQ(KeyKind::escape, keys->next().kind);
  keys->finish();
  termios after{};
  ::tcgetattr(slave, &after);
  // finish puts back the local and input flags read before begin.
  EXPECT_EQ(before.c_lflag, after.c_lflag);
  EXPECT_EQ(before.c_iflag, after.c_iflag);

  // A way out while raw (a signal, exit) puts the mode back too.
  keys->begin();
  // Raw again, then the exit-hook restorers alone, without finish, must restore the mode.
  host::run_restorers();
  ::tcgetattr(slave, &after);
  EXPECT_EQ(before.c_lflag, after.c_lflag);
  ::close(master);
  ::close(slave);
}

}  // namespace
