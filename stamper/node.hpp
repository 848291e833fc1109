#pragma once
// One BBS node's pinwex run: the run's values and settings, the caller's
// port, the status screen's windows and the reporter that shows what the
// routes did. Everything the old program kept program-wide lives here,
// once.
#include "stamper/caller_line.hpp"
#include "stamper/reporter.hpp"
#include "stamper/run.hpp"
#include "stamper/status_screen.hpp"

namespace stamper {

struct Node {
  Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  Run run;
  CallerLine line;
  StatusScreen screen;
  Reporter reporter{run, screen, line};
};

}  // namespace stamper
