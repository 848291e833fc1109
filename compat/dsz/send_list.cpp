/*
 * Turns a send command's names, plain or read from an @LISTFILE, into files to offer, each mapped
 * to a host path, opened and measured in order. A name that cannot be sent keeps its place, with
 * an empty host path and its problem.
 */
#include "compat/dsz/send_list.hpp"

#include <cerrno>

#include "platform/dos/file.hpp"
#include "platform/dos/host_path.hpp"

namespace dsz {

namespace {

constexpr std::string_view blanks = " \t\r\n\v\f";

ListedFile look_up(const std::string& name) {
  ListedFile f;
  f.listed = name;
  const auto host = dos::host_path(name);
  if (!host) {
    f.problem = dos::unmapped(name);
    return f;
  }
  const auto file = dos::File::open(name, dos::Mode::read, f.problem);
  if (!file) return f;
  const std::int64_t size = file->size();
  if (size < 0) {
    // A folder opens for reading but has no length to send.
    f.problem = host::Failure{host::Failure::Kind::not_regular, EISDIR, 0, *host};
    return f;
  }
  f.host = *host;
  f.size = size;
  return f;
}

}  // namespace

std::vector<std::string> list_names(std::string_view text) {
  std::vector<std::string> names;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack a newline; then the text is used up.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const std::size_t first = line.find_first_not_of(blanks);
    if (first == std::string_view::npos) continue;
    // This cannot be npos, since a non-blank was found: "  A.ZIP\r" gives first 2 and last 6, so
    // "A.ZIP".
    line = line.substr(first, line.find_last_not_of(blanks) - first + 1);
    names.emplace_back(line);
  }
  return names;
}

Expanded expand_names(const std::vector<std::string>& names) {
  Expanded out;
  for (const std::string& name : names) {
    // A lone "@" counts as a plain name, and names read from a list are never expanded again.
    if (name.size() > 1 && name[0] == '@') {
      const std::string list = name.substr(1);
      const auto text = dos::read_text(list, out.list_problem);
      // The first unreadable list ends the expansion.
      if (!text) {
        return out;
      }
      for (const std::string& listed : list_names(*text)) out.files.push_back(look_up(listed));
    } else {
      out.files.push_back(look_up(name));
    }
  }
  return out;
}

}  // namespace dsz
