#pragma once
// What a file's route shows while it works: the screen is a progress
// display, so these appear as the work goes. Everything that reports the
// route's end (status word, label, list entry, caller log) travels in
// its Outcome instead.
#include <string>

#include "stamper/codes.hpp"

namespace stamper {

class Progress {
 public:
  virtual ~Progress() = default;
  // The banner's current step.
  virtual void perform(Step step) = 0;
  // The name at the start of the file's row.
  virtual void file_name(const std::string& fname) = 0;
  // "Working..." in the file's row.
  virtual void working() = 0;
  // The caller's file line: the name, then "Working...", no line end.
  virtual void file_line(const std::string& fname) = 0;
};

}  // namespace stamper
