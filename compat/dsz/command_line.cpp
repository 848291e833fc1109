/*
 * Turns DSZ's argument words into a Request, or into the reason for refusing them. The first loop
 * reads options until a word matches one of the six command words, and each option consumes its
 * own argument words. The second loop reads the command's dash flags and its names. The name count
 * is then checked against the direction and protocol. Help and version answer as soon as they
 * appear among the options, and the words after them go unread.
 */
#include "compat/dsz/command_line.hpp"

#include <charconv>
#include <string_view>

#include "platform/dos/host_path.hpp"
#include "platform/serial/com_port.hpp"

namespace dsz {

namespace {

// Words compare as dos::same_name_ignoring_case compares names, so "SZ", "Port" and "sz" all match
// their option.
bool same(std::string_view a, std::string_view b) {
  return dos::same_name_ignoring_case(a, b);
}

bool all_digits(std::string_view w) {
  return !w.empty() && w.find_first_not_of("0123456789") == std::string_view::npos;
}

// Accepts only when from_chars consumes every character. "12x" and "" give nullopt, and so does a
// value too large for long. "-5" parses, so callers reject negatives themselves.
std::optional<long> number(std::string_view w, int base = 10) {
  long n = 0;
  const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), n, base);
  if (ec != std::errc() || end != w.data() + w.size()) return std::nullopt;
  return n;
}

// "3f8,4" or "0x2F8,3": the UART's address in hex, then its IRQ.
std::optional<int> port_at(std::string_view w) {
  // Only the part before the comma counts, and the IRQ is ignored. "0x2F8,3" becomes "2F8", base
  // 0x2F8, and serial::port_for_base decides which COM number that is.
  w = w.substr(0, w.find(','));
  if (w.size() > 2 && same(w.substr(0, 2), "0x")) w.remove_prefix(2);
  const auto base = number(w, 16);
  if (!base || *base < 0) return std::nullopt;
  return serial::port_for_base(static_cast<unsigned>(*base));
}

struct CommandWord {
  const char* word;
  Direction direction;
  Protocol protocol;
};
constexpr CommandWord commands[] = {
    {"sz", Direction::send, Protocol::zmodem},    {"sb", Direction::send, Protocol::ymodem},
    {"sx", Direction::send, Protocol::xmodem},    {"rz", Direction::receive, Protocol::zmodem},
    {"rb", Direction::receive, Protocol::ymodem}, {"rx", Direction::receive, Protocol::xmodem},
};

Parsed refuse(std::string why) {
  return Parsed{std::nullopt, std::move(why)};
}

}  // namespace

Parsed parse_command_line(const std::vector<std::string>& words) {
  Request r;
  std::size_t i = 0;
  const CommandWord* command = nullptr;
  // Options up to the command; each takes the words it needs.
  for (; i < words.size() && command == nullptr; ++i) {
    const std::string_view w = words[i];
    const bool has_next = i + 1 < words.size();
    if (w == "--help" || w == "-h" || w == "-?") {
      r.kind = Request::Kind::help;
      return Parsed{r, {}};
    }
    if (w == "--version") {
      r.kind = Request::Kind::version;
      return Parsed{r, {}};
    }
    for (const CommandWord& c : commands) {
      if (same(w, c.word)) command = &c;
    }
    // Breaking here keeps i on the command word, because the loop's own ++i is skipped. The second
    // loop's ++i then starts at the word after the command.
    if (command != nullptr) break;
    if (same(w, "port")) {
      if (!has_next) return refuse("port needs a number");
      // words[++i] reads and consumes the option's argument, and the loop's ++i then steps past
      // it.
      const auto n = serial::parse_com_port(words[++i], serial::dsz_highest_port);
      if (!n) return refuse("no such port: " + words[i]);
      r.port = *n;
    } else if (same(w, "portx")) {
      if (!has_next) return refuse("portx needs an address");
      const auto n = port_at(words[++i]);
      if (!n) return refuse("no COM port at " + words[i]);
      r.port = *n;
    } else if (same(w, "speed")) {
      if (!has_next) return refuse("speed needs a number");
      const auto s = number(words[++i]);
      if (!s || *s <= 0) return refuse("not a speed: " + words[i]);
      r.speed_bps = *s;
    } else if (same(w, "handshake") || same(w, "ha")) {
      if (!has_next) return refuse(std::string(w) + " needs a word");
      ++i;  // the line's flow control stays as the BBS set it
    } else if (same(w, "estimate")) {
      // Two more words must follow: for "estimate 0 38400" at i = 0, i + 2 = 2 is within three
      // words.
      if (i + 2 >= words.size()) return refuse("estimate needs two numbers");
      // "estimate 0 38400": the second is the speed to reckon with, the
      // connect speed as a node batch file fills it in.
      if (const auto s = number(words[i + 2]); s && *s > 0 && !r.speed_bps) r.speed_bps = *s;
      // Both numbers are skipped whether or not the second was used. An earlier speed wins over
      // estimate's, but a later "speed S" or bare number still overwrites it.
      i += 2;
    } else if (same(w, "restrict")) {
      r.restrict = true;
    } else if (all_digits(w)) {
      // A bare number overwrites any earlier speed. If it overflows long, the speed becomes unset.
      r.speed_bps = number(w);
    }
    // con, d, pB<n>, z, and any other option: accepted, nothing to do.
  }
  if (command == nullptr) return refuse("no command (sz, sb, sx, rz, rb or rx)");
  r.direction = command->direction;
  r.protocol = command->protocol;
  for (++i; i < words.size(); ++i) {
    const std::string& w = words[i];
    // A lone "-" is too short to be a flag, so it is taken as a name.
    if (w.size() > 1 && w[0] == '-') {
      // -k asks for 1K blocks; -g (streaming), -m, -r and DSZ's other
      // flags have no counterpart worth the difference: accepted.
      if (same(w, "-k")) r.one_k = true;
    } else {
      r.names.push_back(w);
    }
  }
  // Sends need at least one name, rx needs exactly one, and rz and rb take zero or one.
  if (r.direction == Direction::send && r.names.empty()) return refuse("nothing to send");
  if (r.direction == Direction::receive) {
    if (r.protocol == Protocol::xmodem && r.names.size() != 1) {
      return refuse("rx needs the one file to receive into");
    }
    if (r.protocol != Protocol::xmodem && r.names.size() > 1) {
      return refuse(std::string(command->word) + " takes at most one folder");
    }
  }
  return Parsed{r, {}};
}

std::string usage_text() {
  return std::string(usage_line) +
         "\n"
         "\n"
         "Sends and receives files over COM N with lrzsz, as DSZ did on a DOS node.\n"
         "\n"
         "Options (any order, any case; others are accepted and ignored):\n"
         "  port N            COM N, 1 to 999 (default 1); COM N is the device DOSCOM<N>\n"
         "                    names, /dev/ttyS<N-1> by default, fd:K for an open\n"
         "                    descriptor, fd:K,telnet for a telnet connection\n"
         "  portx BASE,IRQ    the port at that address (3f8 is COM1, 2f8 is COM2)\n"
         "  speed S, or S     the line speed written to DSZLOG (the line keeps its own)\n"
         "  handshake W, ha W, pB<n>, estimate A B, d, con: accepted\n"
         "  restrict          received files stay in the folder (they always do)\n"
         "\n"
         "Commands:\n"
         "  sz NAME...        send by ZMODEM\n"
         "  sb NAME...        send by YMODEM batch\n"
         "  sx [-k] NAME...   send by XMODEM, one file after another (-k: 1K blocks)\n"
         "                    a NAME of the form @LIST names a text file of names\n"
         "  rz [FOLDER]       receive by ZMODEM into FOLDER (default: here)\n"
         "  rb [FOLDER]       receive by YMODEM batch\n"
         "  rx FILE           receive one file by XMODEM into FILE's folder\n"
         "\n"
         "Received files land in FOLDER (rz, rb) or FILE's folder (rx), and only\n"
         "files that arrived whole. Refused, with an E line in DSZLOG and exit\n"
         "status 1: a name that is already there in any case (nothing is ever\n"
         "replaced or extended), a node file's name (PCBOARD.SYS, PCBDSZ.LST,\n"
         "PINWEX.LST, PINWEX.CFG, DOOR32.SYS, DSZLOG, the example scripts), a\n"
         "name holding a folder, a control character (C1 ones too) or a leading\n"
         "dot. No folder is made; a received file gets the mode the umask gives,\n"
         "never an executable one.\n"
         "\n"
         "When DSZLOG names a file, one line per file is appended to it.\n"
         "Exit status 0 when every file went through, 1 otherwise.\n";
}

// PINWEX_VERSION must expand to a string literal, since it is joined to the text beside it at
// compile time.
std::string version_text() {
  return "DSZ for Linux (pinwex " PINWEX_VERSION "), transfers by lrzsz\n";
}

}  // namespace dsz
