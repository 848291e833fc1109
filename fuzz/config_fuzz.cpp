// PINWEX.CFG as the loader reads it, from the text and from disk. Input:
// the node number on the first line, then the file's bytes. Properties: setting N is line N of the
// text view (to its "\n", kept), trimmed after completion except `dszi`; `cl` gets the node number
// unless `mnq` holds exactly one N; what format() writes reads back the same.
#include <algorithm>
#include <cctype>
#include <vector>

#include "common/config_lines.hpp"
#include "fuzz/fuzz_support.hpp"
#include "platform/dos/file.hpp"
#include "stamper/config_loader.hpp"
#include "stamper/node.hpp"

namespace {

// The file's lines, each with its "\n" when it has one.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    const std::size_t n = nl == std::string_view::npos ? text.size() : nl + 1;
    out.emplace_back(text.substr(0, n));
    text.remove_prefix(n);
  }
  return out;
}

std::string without_trailing_white(std::string s) {
  while (!s.empty() && std::string_view(" \t\r\n\v\f").find(s.back()) != std::string_view::npos) {
    s.pop_back();
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [node, file_bytes] = fuzz::first_line(fuzz::as_text(data, size));
  const std::string mn(node);
  const std::string text = dos::from_dos_text(file_bytes);
  const std::vector<std::string> lines = lines_of(text);
  auto line = [&](int number) {
    return static_cast<std::size_t>(number) <= lines.size() ? lines[number - 1] : std::string();
  };

  config::Settings parsed = config::parse(text);
  for (const config::LineSpec& entry : config::lines) {
    FUZZ_CHECK(parsed.*entry.field == line(entry.number));
  }

  config::Settings cfg = parsed;
  stamper::complete_settings(cfg, mn);
  const std::string mnq = without_trailing_white(line(6));
  const bool single_node =
      std::count_if(mnq.begin(), mnq.end(), [](char c) { return c == 'N' || c == 'n'; }) == 1;
  for (const config::LineSpec& entry : config::lines) {
    std::string want = line(entry.number);
    if (entry.field != &config::Settings::dszi) want = without_trailing_white(want);
    if (entry.field == &config::Settings::cl && !single_node) want += mn;
    FUZZ_CHECK(cfg.*entry.field == want);
  }

  // The loader itself, reading the file from disk, agrees.
  fuzz::write_file(fuzz::temp_dir() + "/PINWEX.CFG", file_bytes);
  stamper::Node pinwex;
  stamper::Run& run = pinwex.run;
  run.mn = mn;
  FUZZ_CHECK(stamper::load_config(run, pinwex.reporter, fuzz::temp_dir() + "/PINWEX.CFG"));
  for (const config::LineSpec& entry : config::lines) {
    FUZZ_CHECK(run.cfg.*entry.field == cfg.*entry.field);
  }

  // pwxsetup writes what pinwex reads: values free of line ends and ^Z come
  // back whole, one per line.
  cfg.dszi = without_trailing_white(cfg.dszi);
  bool writable = true;
  for (const config::LineSpec& entry : config::lines) {
    const std::string& v = cfg.*entry.field;
    if (v.find_first_of(std::string_view("\n\x1a", 2)) != std::string::npos) writable = false;
  }
  if (writable) {
    const config::Settings back = config::parse(dos::from_dos_text(config::format(cfg)));
    for (const config::LineSpec& entry : config::lines) {
      FUZZ_CHECK(back.*entry.field == cfg.*entry.field + "\n");
    }
  }
  return 0;
}
