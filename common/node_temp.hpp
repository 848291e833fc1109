#pragma once
// The node TEMP directory rule shared by pinwex (which copies into it)
// and pwxsetup (which creates it): `td` followed directly by the node
// number, no separator. F:\TEMP on node 2 is F:\TEMP2.
#include <string>
#include <string_view>

namespace node_temp {

inline std::string directory(std::string_view td, std::string_view node) {
  return std::string(td) + std::string(node);
}

// The separator for a path inside the directory: a backslash, or "/" when
// `td` is a host path (holds "/" and no backslash), so host paths stay valid.
inline char separator(std::string_view td) {
  return td.find('/') != std::string_view::npos && td.find('\\') == std::string_view::npos ? '/'
                                                                                           : '\\';
}

// The path of a file's copy: node directory, separator, name.
inline std::string file_path(std::string_view td, std::string_view node, std::string_view name) {
  std::string p = directory(td, node);
  p += separator(td);
  p += name;
  return p;
}

}  // namespace node_temp
