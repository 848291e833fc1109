#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Fields of the DOS archive formats (ZIP, ARJ): unsigned, `n` bytes, lowest
// byte first, whatever the host's own order.
namespace little_endian {

inline std::uint64_t get(std::string_view b, std::size_t at, int n) {
  std::uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

inline void put(std::string& b, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
}

}  // namespace little_endian
