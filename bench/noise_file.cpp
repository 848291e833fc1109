/*
 * Writes MiB blocks from a fixed-seed linear congruential generator, so each run gets the same
 * bytes.
 */
#include "bench/noise_file.hpp"

#include <fstream>
#include <vector>

namespace bench {

bool write_noise_file(const std::string& path, int megabytes) {
  std::ofstream f(path, std::ios::binary);
  std::vector<char> block(1 << 20);
  unsigned x = 12345;
  for (int mb = 0; mb < megabytes; ++mb) {
    for (char& c : block) c = static_cast<char>((x = x * 1103515245 + 12345) >> 16);
    f.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  f.close();
  // False if opening, any write or the close failed.
  return static_cast<bool>(f);
}

}  // namespace bench
