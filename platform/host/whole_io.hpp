#pragma once
// Reading and writing a whole count of bytes on a descriptor, over short
// transfers and interrupted calls: the one loop every file of the layers
// moves its bytes with.
#include <cstddef>
#include <cstdint>

namespace host {

// Each returns the count moved, short only at a read's end of file or
// after an error, or -1 when an error came before any byte moved. errno
// tells why; a write the system takes nothing of is ENOSPC.
long read_at(int fd, std::int64_t offset, void* buf, std::size_t n);
long write_at(int fd, std::int64_t offset, const void* buf, std::size_t n);
long write_all(int fd, const void* buf, std::size_t n);

}  // namespace host
