/*
 * Reads an existing PINWEX.CFG into the form's starting answers and lists the values too long for
 * their fields. read_prefill parses the file as pinwex does, trims each value and infers the node
 * count from the TEMP folders. cut_notes names each cut value by its form label through label_of.
 */
#include "setup/prefill.hpp"

#include <cerrno>

#include "common/config_meaning.hpp"
#include "common/node_temp.hpp"
#include "common/text.hpp"
#include "platform/dos/directory.hpp"
#include "platform/dos/file.hpp"
#include "platform/dos/path_check.hpp"
#include "setup/form.hpp"
#include "setup/writer.hpp"

namespace setup {

namespace {

// The form's label of a question, without its padding and colon.
std::string label_of(const Question& q) {
  const auto& labels = q.window == FormWindow::path ? path_labels : toggles_labels;
  std::string_view best;
  int best_col = -1;
  for (const Label& l : labels) {
    // Takes the nearest label to the left of the answer on its row. Toggles row 1 has labels at
    // columns 0 and 29, so the answer at column 59 takes the one at 29.
    if (l.row == q.row && l.col < q.col && l.col > best_col) {
      best = l.text;
      best_col = l.col;
    }
  }
  std::string t(best);
  const std::size_t first = t.find_first_not_of(' ');
  t.erase(0, first == std::string::npos ? t.size() : first);
  while (!t.empty() && (t.back() == ':' || t.back() == ' ')) t.pop_back();
  return t;
}

}  // namespace

std::optional<Prefill> read_prefill(const std::string& dos_path, std::string* why) {
  host::Failure failed;
  const auto file_text = dos::read_text(dos_path, failed);
  if (!file_text) {
    *why = failed.describe();
    return std::nullopt;
  }
  Prefill p;
  p.answers = config::parse(*file_text);
  for (const config::LineSpec& line : config::lines) text::strtrim(p.answers.*line.field);
  // When the multinode letter does not make the caller log per node, the count is 1 and no folders
  // are probed.
  if (!config::caller_log_per_node(p.answers.mnq)) {
    p.node_count = "1";
    return p;
  }
  long count = 0;
  while (count < highest_node &&
         dos::is_directory(node_temp::directory(p.answers.td, std::to_string(count + 1)))) {
    ++count;
  }
  // With folders for nodes 1 to 3 present and node 4's missing, the count is 3; finding none or
  // one still gives 2.
  p.node_count = std::to_string(count < 2 ? 2 : count);
  return p;
}

std::vector<std::string> cut_notes(const config::Settings& existing) {
  std::vector<std::string> notes;
  for (const Question& q : questions) {
    if (q.line == node_count_question) continue;
    const config::LineSpec& line = line_of(q);
    const std::string& value = existing.*line.field;
    if (value.size() <= line.setup_limit) continue;
    notes.push_back(label_of(q) + " cut to " + std::to_string(line.setup_limit) +
                    " characters (was " + std::to_string(value.size()) + "): \"" +
                    value.substr(0, line.setup_limit) + "\"");
  }
  return notes;
}

}  // namespace setup
