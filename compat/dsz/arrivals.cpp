#include "compat/dsz/arrivals.hpp"

#include <algorithm>

#include "platform/dos/host_path.hpp"
#include "platform/host/control_chars.hpp"

namespace dsz {

namespace {

// lrzsz's report splits a name at its first line end: what it printed
// of `name`.
std::string_view as_reported(std::string_view name) {
  return name.substr(0, name.find_first_of("\r\n"));
}

// The files a node keeps in its folder and acts on: a caller's upload by
// one of these names would be read as the BBS's own.
constexpr std::string_view node_files[] = {
    "PCBOARD.SYS", "PCBDSZ.LST", "PINWEX.LST",       "PINWEX.CFG",
    "DOOR32.SYS",  "DSZLOG",     "node-protocol.sh", "door32.sh",
};

}  // namespace

std::vector<Arrival> arrivals(const std::vector<FileReport>& reported,
                              const std::vector<Landed>& landed) {
  struct Placed {
    std::size_t at;
    Arrival arrival;
  };
  std::vector<Placed> out;
  std::vector<bool> used(reported.size(), false);
  std::size_t unnamed = reported.size();
  for (const Landed& l : landed) {
    // The last closing line under exactly this name at exactly this size;
    // else the last mention of the name, for its place in the order.
    std::size_t whole_at = reported.size();
    std::size_t named_at = reported.size();
    for (std::size_t i = 0; i < reported.size(); ++i) {
      const FileReport& r = reported[i];
      if (r.name == l.name && r.complete && !r.skipped && r.total == l.size) whole_at = i;
      if (r.name == l.name || r.name == as_reported(l.name)) named_at = i;
    }
    const std::size_t at = whole_at < reported.size() ? whole_at : named_at;
    Arrival a;
    a.name = l.name;
    a.landed = true;
    a.whole = whole_at < reported.size() && l.regular;
    a.bytes = l.size;
    if (at < reported.size()) {
      used[at] = true;
      a.cps = reported[at].bps;
      a.errors = reported[at].retries;
    }
    out.push_back(Placed{at < reported.size() ? at : unnamed++, std::move(a)});
  }
  for (std::size_t i = 0; i < reported.size(); ++i) {
    if (used[i]) continue;
    const std::string& name = reported[i].name;
    const bool explained = std::any_of(landed.begin(), landed.end(), [&](const Landed& l) {
      return l.name == name || as_reported(l.name) == name;
    });
    if (explained) continue;
    Arrival a;
    a.name = name;
    a.cps = reported[i].bps;
    a.errors = reported[i].retries;
    out.push_back(Placed{i, std::move(a)});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Placed& a, const Placed& b) { return a.at < b.at; });
  std::vector<Arrival> result;
  for (Placed& p : out) result.push_back(std::move(p.arrival));
  return result;
}

std::string refused_name(std::string_view name, std::string_view dszlog) {
  if (name.empty()) return "no name";
  // A byte 0x80-0x9F alone is a control to an 8-bit terminal: the name is
  // shown later in listings and on the sysop's console.
  if (host::has_control(name, host::LoneHighByte::control)) {
    return "a control character in the name";
  }
  for (char c : name) {
    if (c == '/' || c == '\\') return "a folder in the name";
  }
  if (name.front() == '.') return "a name starting with a dot";
  for (std::string_view node_file : node_files) {
    if (dos::same_name_ignoring_case(name, node_file)) return "the name of a node file";
  }
  if (!dszlog.empty() && dos::same_name_ignoring_case(name, dszlog)) {
    return "the name of the DSZLOG file";
  }
  return {};
}

}  // namespace dsz
