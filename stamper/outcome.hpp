#pragma once
// What one file's route did, handed back to the node's reporter, which
// turns it into console text, caller-log entries, the cause in the
// sysop's diagnostics, the status word, the label, the PINWEX.LST entry
// and "Processed" on the caller's line, in that order.
#include <optional>
#include <string>
#include <vector>

#include "platform/host/failure.hpp"
#include "stamper/codes.hpp"

namespace stamper {

struct Outcome {
  std::string console;             // printed first; empty: nothing
  std::vector<LogCode> log;        // entries asked for, in order
  std::optional<StatusWord> word;  // none: the row keeps what it shows
  std::optional<Label> label;      // none: the file is not listed
  std::string path;                // what PINWEX.LST receives with the label
  // Why the route fell short, for the sysop's diagnostics: what it was
  // doing and the cause the layers gave.
  std::string what;
  host::Failure cause;
};

// A route that ended with its status word and label.
inline Outcome finished(StatusWord word, Label label, std::string path) {
  Outcome o;
  o.word = word;
  o.label = label;
  o.path = std::move(path);
  return o;
}

}  // namespace stamper
