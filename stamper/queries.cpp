/*
 * Answers the single-purpose command-line queries: a node's TEMP folder as a host path, where a
 * program is found, and holding a node's lock while running a command. Each writes its answer to
 * standard output or a "pinwex: " error to standard error and returns the exit status.
 */
#include "stamper/queries.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/config_lines.hpp"
#include "common/diagnostics_setup.hpp"
#include "common/node_number.hpp"
#include "common/node_temp.hpp"
#include "common/text.hpp"
#include "platform/dos/command_runner.hpp"
#include "platform/dos/file.hpp"
#include "platform/dos/host_path.hpp"
#include "platform/dos/path_check.hpp"
#include "platform/host/diagnostics.hpp"
#include "platform/host/node_lock.hpp"
#include "stamper/config_loader.hpp"
#include "stamper/node_guard.hpp"

namespace stamper {

namespace {

int fail(const std::string& text, int status = 1) {
  std::fputs(("pinwex: " + text + "\n").c_str(), stderr);
  return status;
}

// A failed flush gives status 1, so a caller reading the answer learns it may be incomplete.
int answer(const std::string& text) {
  std::fputs((text + "\n").c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int temp_folder(const std::string& cfg_path, const std::string& node) {
  // The node is trimmed before validation, but the error message echoes it as given.
  const std::string mn = text::trimmed(node);
  if (!node_number::valid(mn)) return fail("invalid node number \"" + node + "\": 1 to 3 digits");
  host::Failure why;
  const auto file_text = dos::read_text(cfg_path, why);
  if (!file_text) return fail("cannot read " + cfg_path + ": " + why.describe());
  config::Settings cfg = config::parse(*file_text);
  complete_settings(cfg, mn);
  // complete_settings runs first because the folder depends on the node; an empty td is caught
  // only afterwards, before any host mapping.
  const std::string folder = node_temp::directory(cfg.td, mn);
  if (cfg.td.empty()) return fail("no TEMP folder on line 4 of " + cfg_path);
  const auto host = dos::host_path(folder);
  if (!host) {
    return fail("TEMP folder " + folder + ": " + dos::unmapped(folder).describe());
  }
  return answer(*host);
}

int program(const std::string& name) {
  const std::string file = dos::find_program(name);
  if (file.empty()) return fail(name + " is found neither on PATH nor among the adapters");
  return answer(file);
}

// NODES: "N" or "FIRST-LAST", each a node number.
bool node_range(const std::string& nodes, long& first, long& last) {
  // "3" gives 3 to 3 and "2-5" gives 2 to 5; "5-2" is rejected by first <= last, and "-3" because
  // the empty first part is no valid node.
  const std::size_t dash = nodes.find('-');
  const std::string a = nodes.substr(0, dash);
  const std::string b = dash == std::string::npos ? a : nodes.substr(dash + 1);
  if (!node_number::valid(a) || !node_number::valid(b)) return false;
  first = std::strtol(a.c_str(), nullptr, 10);
  last = std::strtol(b.c_str(), nullptr, 10);
  return first <= last;
}

int hold_node(const std::vector<std::string>& args) {
  long first = 0;
  long last = 0;
  if (!node_range(args[2], first, last)) {
    return fail("invalid nodes \"" + args[2] + "\": a node number or FIRST-LAST");
  }
  // The diagnostics are tied to a node only when a single one is asked for.
  diagnostics_setup::start("pinwex", first == last ? args[2] : std::string());
  const std::string file = node_lock_file(args[1]);
  if (file.empty()) return fail("the drive of " + args[1] + " is not mapped");
  // Nodes are tried in ascending order: busy ones are skipped, an unavailable lock stops with
  // status 1, and the first lock taken becomes the command's node.
  for (long node = first; node <= last; ++node) {
    host::NodeLock lock = host::take_node_lock(file, node, handed_down_node_lock());
    if (lock.state == host::NodeLock::State::busy) continue;
    if (lock.state == host::NodeLock::State::unavailable) {
      host::diagnose("taking the lock of node " + std::to_string(node), lock.why);
      return fail("cannot take the lock of node " + std::to_string(node) + ": " +
                  lock.why.describe());
    }
    // The lock and the node number are put into the environment before the program is replaced, so
    // the command inherits both.
    hand_down(lock);
    ::setenv(diagnostics_setup::node_variable, std::to_string(node).c_str(), 1);
    const std::vector<std::string> command(args.begin() + 3, args.end());
    // replace_program comes back only on failure, which ends with status 127.
    const host::Failure why = host::replace_program(command);
    return fail("cannot run " + why.subject + ": " + std::strerror(why.error), 127);
  }
  // Reached only when every node in the range was busy; the status is node_busy_status, 3.
  const std::string which = first == last ? "node " + std::to_string(first) + " is"
                                          : "every node from " + std::to_string(first) + " to " +
                                                std::to_string(last) + " is";
  host::diagnose(which + " in use: another run holds its lock in " + file);
  return fail(which + " in use", node_busy_status);
}

}  // namespace

std::optional<int> answer_query(const std::vector<std::string>& args) {
  if (args.empty()) return std::nullopt;
  const std::string_view q = args[0];
  if (q == "--temp-folder") {
    // Argument counts are exact here; a wrong count is a usage error with status 1, never a run.
    if (args.size() != 3) return fail("usage: pinwex --temp-folder PINWEX.CFG NODE");
    return temp_folder(args[1], args[2]);
  }
  if (q == "--program") {
    if (args.size() != 2) return fail("usage: pinwex --program NAME");
    return program(args[1]);
  }
  if (q == "--hold-node") {
    // At least four arguments guarantee that args[3] names the command to run.
    if (args.size() < 4) return fail("usage: pinwex --hold-node PINWEX.CFG NODES COMMAND [ARG...]");
    return hold_node(args);
  }
  return std::nullopt;
}

}  // namespace stamper
