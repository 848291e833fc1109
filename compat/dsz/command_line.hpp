#pragma once
// DSZ's command line as node batch files write it:
//
//   DSZ [con] [port N] [portx BASE,IRQ] [speed S | S] [handshake W | ha W]
//       [pB<n>] [estimate A B] [d] [restrict] [...] COMMAND [flags] [names]
//
// Options come in any order and case; one the adapter has no use for is
// accepted and skipped, as DSZ's drivers did. COMMAND is sz, sb or sx
// (send files and @LISTFILEs) or rz, rb, rx (receive). Reading the words
// is a pure step; nothing here opens a port or a file.
#include <optional>
#include <string>
#include <vector>

namespace dsz {

enum class Protocol { zmodem, ymodem, xmodem };
enum class Direction { send, receive };

struct Request {
  enum class Kind { transfer, help, version };
  Kind kind = Kind::transfer;
  int port = 1;                   // COM N; DSZ's default is COM1
  std::optional<long> speed_bps;  // "speed S" or a bare number
  bool restrict = false;          // received files stay in the folder
  bool one_k = false;             // -k: 1K blocks for XMODEM
  Direction direction = Direction::send;
  Protocol protocol = Protocol::zmodem;
  // Send: file names and @LISTFILEs as given. rz/rb: at most a folder.
  // rx: the one file to receive into.
  std::vector<std::string> names;
};

struct Parsed {
  std::optional<Request> request;
  std::string error;  // why there is no request
};

// `words` are the arguments after the program's name.
Parsed parse_command_line(const std::vector<std::string>& words);

// The texts of --help and --version (stdout, exit status 0) and the line
// that starts every complaint about the command line.
std::string usage_text();
std::string version_text();
inline constexpr const char* usage_line =
    "Usage: DSZ [port N] [options] sz|sb|sx [-k] FILE...|@LIST, or rz|rb [FOLDER], rx FILE";

}  // namespace dsz
