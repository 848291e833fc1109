/*
 * Splits paths using their text alone, with no host lookup. name_part and folder_part accept both
 * DOS separators, and host_name_part only "/".
 */
#include "platform/dos/path_parts.hpp"

namespace dos {

std::string_view name_part(std::string_view dos_path) {
  const std::size_t at = dos_path.find_last_of("\\/");
  return at == std::string_view::npos ? dos_path : dos_path.substr(at + 1);
}

std::string_view host_name_part(std::string_view host_path) {
  const std::size_t at = host_path.find_last_of('/');
  return at == std::string_view::npos ? host_path : host_path.substr(at + 1);
}

// "F:\DIR\A.TXT" gives "F:\DIR", "F:\A.TXT" gives "F:\", "\A.TXT" gives "\".
std::string folder_part(std::string_view dos_file) {
  const std::size_t cut = dos_file.find_last_of("\\/");
  if (cut != std::string_view::npos) {
    // "F:\NAME" and "\NAME" live in a root: keep the separator.
    const bool root = cut == 0 || (cut == 2 && dos_file[1] == ':');
    return std::string(dos_file.substr(0, root ? cut + 1 : cut));
  }
  // "F:A.TXT" gives "F:", that drive's root.
  if (dos_file.size() >= 2 && dos_file[1] == ':') return std::string(dos_file.substr(0, 2));
  // "A.TXT" gives ".".
  return ".";
}

}  // namespace dos
