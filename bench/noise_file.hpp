#pragma once
// Benchmark support: a large file of bytes that no copier can shortcut
// (not compressible, no holes), the same bytes on every run so that
// figures from different runs compare.
#include <string>

namespace bench {

// Writes `megabytes` MiB of such bytes to `path`; false when it could not.
bool write_noise_file(const std::string& path, int megabytes);

}  // namespace bench
