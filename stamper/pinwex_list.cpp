/*
 * Appends one entry to the list file, and on a failed write cuts the file back to its size before
 * the append.
 */
#include "stamper/pinwex_list.hpp"

#include "platform/dos/file.hpp"

namespace stamper {

host::Failure pwx(const std::string& sig) {
  using Kind = host::Failure::Kind;
  host::Failure why;
  auto list = dos::File::open("pinwex.lst", dos::Mode::append_create, why);
  if (!list) return why;
  const std::int64_t before = list->size();
  const std::string line = dos::to_dos_text(sig + "\n");
  if (list->write(line) == static_cast<long>(line.size())) return {};
  const int write_error = list->last_error();
  // A negative size means the earlier length is unknown, so no truncation is tried.
  if (before >= 0) list->truncate(before);
  return host::Failure::of_errno(Kind::write_failed, write_error, "pinwex.lst");
}

}  // namespace stamper
