#pragma once
// What each PINWEX.CFG answer means: the one reading of the line table's
// values that pinwex acts on, pwxsetup warns about and `pinwex --check`
// reports. Nothing else decides what a setting's text stands for.
#include <string>
#include <string_view>

#include "common/config_lines.hpp"

namespace config {

// A toggle (lines 7 to 11) is on when it holds the letter Y in either
// case, anywhere: "YES" and "any" are on, "NO" and a blank are off.
bool toggle_on(std::string_view answer);

// The screen mode (line 12) is DIRECT when it holds the letter D in
// either case, anywhere; else BIOS.
bool direct_video(std::string_view vm);

// A caller-log path (line 5) holding "@" anywhere switches the log off.
bool caller_log_on(std::string_view cl);

// A drive letter is matched (line 2) when the matched-drive letters hold
// it, in either case.
bool matched_drive(std::string_view md, char drive);

// Unless the multinode letter (line 6) holds exactly one N (either case),
// each node adds its number to the caller-log path.
bool caller_log_per_node(std::string_view mnq);

// Answers that read as they look: a toggle of Y or N (or blank, read as
// N), a screen mode of DIRECT or BIOS (or blank, read as BIOS), either
// case, trailing blanks allowed.
bool plain_toggle(std::string_view answer);
bool plain_screen_mode(std::string_view vm);

// The loaded settings made ready to act on: trailing white space removed
// from every line but the DSZ line (kept until XModem mode trims it), the
// node number added to the caller log on a multinode system.
void complete_settings(Settings& cfg, const std::string& mn);

// The settings as pinwex acts on them, interpreted once when the file is
// loaded (after complete_settings).
struct Meaning {
  bool copy_all = false;       // cc: every matched file is copied into TEMP
  bool arj = false;            // as
  bool gif = false;            // gs
  bool zip = false;            // zs
  bool ad = false;             // ad: the advertisement file goes into archives
  bool direct_video = false;   // vm holds a D: batched screen output
  bool log_on = true;          // cl holds no "@"
  std::string matched_drives;  // md
};

Meaning interpret(const Settings& cfg);

}  // namespace config
