#include "setup/writer.hpp"

#include "platform/dos/file.hpp"

namespace setup {

config::Settings settings_for(const Answers& answers) {
  config::Settings s = answers.typed;
  s.mnq = std::string(config::multinode_letter(answers.node_count));
  s.dszi = std::string(config::fixed_dszi);
  return s;
}

host::Failure write_config(const config::Settings& settings, std::string_view dos_path) {
  // Written beside the old file and renamed over it: a failed write
  // (disk full, a file-size limit) leaves the old settings whole.
  return dos::replace_file(dos_path, config::format(settings));
}

long directory_count(long node_count) {
  if (node_count < 1) return 0;
  return node_count > highest_node ? highest_node : node_count;
}

}  // namespace setup
