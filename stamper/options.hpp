#pragma once
// The settings of PINWEX.CFG as the stamper acts on them, interpreted once
// when the file is loaded: every toggle, the video mode, whether the
// caller log is written, which drives are matched and who copies.
#include <string>
#include <string_view>

#include "common/config_lines.hpp"

namespace stamper {

struct Options {
  bool copy_all = false;       // cc: every matched file is copied into TEMP
  bool arj = false;            // as
  bool gif = false;            // gs
  bool zip = false;            // zs
  bool ad = false;             // ad: the advertisement file goes into archives
  bool direct_video = false;   // vm holds a D: batched screen output
  bool log_on = true;          // cl holds no "@"
  std::string matched_drives;  // md
};

// A caller-log path holding "@" anywhere switches the log off.
bool log_switched_on(std::string_view cl);

Options interpret(const config::Settings& cfg);

// The first character of the path is looked for in `md`, without regard
// to case; for a host path inside a drive's folder, that drive's letter.
// An empty path matches nothing.
bool on_matched_drive(const Options& options, std::string_view path);

// Who makes a matched file's TEMP copy: with copy-all on, the list copies
// every file before routing it; otherwise routing copies only a file it is
// about to stamp.
enum class Copier { list, routing };
inline Copier copier(const Options& options) {
  return options.copy_all ? Copier::list : Copier::routing;
}

}  // namespace stamper
