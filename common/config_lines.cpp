/*
 * Converts PINWEX.CFG text to Settings and back, both walking the shared line table in order.
 */
#include "common/config_lines.hpp"

namespace config {

Settings parse(std::string_view file_text) {
  Settings s;
  std::size_t pos = 0;
  for (const LineSpec& line : lines) {
    if (pos >= file_text.size()) break;
    std::size_t end = file_text.find('\n', pos);
    // A last line lacking "\n" runs to the text's end; others keep their "\n".
    end = end == std::string_view::npos ? file_text.size() : end + 1;
    s.*line.field = std::string(file_text.substr(pos, end - pos));
    pos = end;
  }
  return s;
}

std::string format(const Settings& s) {
  std::string out;
  for (const LineSpec& line : lines) {
    out += s.*line.field;
    out += "\r\n";
  }
  return out;
}

}  // namespace config
