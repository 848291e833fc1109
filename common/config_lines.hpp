#pragma once
// The one description of PINWEX.CFG: fifteen lines, each one setting,
// identified by its line number alone. pwxsetup writes through this
// table and pinwex reads through it, so the two cannot drift apart.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace config {

struct Settings {
  std::string bbs, md, lg, td, cl, mnq, as, gs, zs, ad, cc, vm, ap, gc, dszi;
};

struct LineSpec {
  int number;                    // 1-based line in PINWEX.CFG
  std::string_view name;         // the setting's name
  std::string Settings::*field;  // where the value lives
  std::size_t longest_value;     // longest line the old loader took whole
  std::size_t setup_limit;       // most characters pwxsetup accepts (0: not typed)
};

inline constexpr std::size_t line_count = 15;

inline constexpr std::array<LineSpec, line_count> lines = {{
    {1, "bbs", &Settings::bbs, 32, 31},
    {2, "md", &Settings::md, 20, 20},
    {3, "lg", &Settings::lg, 48, 31},
    {4, "td", &Settings::td, 48, 31},
    {5, "cl", &Settings::cl, 48, 31},
    {6, "mnq", &Settings::mnq, 1, 0},
    {7, "as", &Settings::as, 3, 2},
    {8, "gs", &Settings::gs, 3, 2},
    {9, "zs", &Settings::zs, 3, 2},
    {10, "ad", &Settings::ad, 3, 2},
    {11, "cc", &Settings::cc, 3, 2},
    {12, "vm", &Settings::vm, 6, 6},
    {13, "ap", &Settings::ap, 48, 31},
    {14, "gc", &Settings::gc, 48, 31},
    {15, "dszi", &Settings::dszi, 58, 0},
}};

// What pwxsetup writes on line 15.
inline constexpr std::string_view fixed_dszi = "handshake both pB4096 estimate 0 SPEED";

// Splits the text of the file (line ends already "\n") into settings:
// line N is setting N, whatever its length; lines after the fifteenth
// are ignored and missing lines leave their settings empty. Each value
// keeps its line end, as read; the loader decides what to trim.
Settings parse(std::string_view file_text);

// The file's bytes as pwxsetup writes them: the fifteen values in line
// order, each followed by CR LF.
std::string format(const Settings& s);

// The multinode letter for a node count: Y above one node, else N.
inline std::string_view multinode_letter(long node_count) {
  return node_count > 1 ? "Y" : "N";
}

}  // namespace config
