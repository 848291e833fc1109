// The ARJ reader of our one-pass editor on fuzzed archives, in memory.
// Input: one byte n, then n bytes of logo text, then the archive.
// Properties: the reader never reads outside the archive and never
// crashes; an archive it takes, stamped as the editor stamps it (new
// comment, member blocks as they were but for one named AD.TXT, a new
// AD.TXT, the end marker), is taken again, with the new comment, the
// archive's name, the other members under their names and bytes, and
// AD.TXT last.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.hpp"
#include "stamper/arj_archive.hpp"

namespace {

namespace arj = stamper::arj;

arj::ReadAt reader_of(const std::string& bytes) {
  return [&bytes](std::int64_t offset, void* buf, std::size_t n) -> long {
    FUZZ_CHECK(offset >= 0 && static_cast<std::uint64_t>(offset) <= bytes.size());
    const std::size_t take = std::min(n, bytes.size() - static_cast<std::size_t>(offset));
    std::memcpy(buf, bytes.data() + offset, take);
    return static_cast<long>(take);
  };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t logo_size = std::min<std::size_t>(data[0], size - 1);
  const std::string logo(reinterpret_cast<const char*>(data + 1), logo_size);
  const std::string archive(reinterpret_cast<const char*>(data + 1 + logo_size),
                            size - 1 - logo_size);
  arj::Refusal why = arj::Refusal::none;
  const auto layout =
      arj::read_layout(reader_of(archive), static_cast<std::int64_t>(archive.size()), &why);
  FUZZ_CHECK(layout.has_value() == (why == arj::Refusal::none));
  if (!layout) return 0;
  const auto comment = arj::comment_from_file(logo);
  if (!comment) return 0;
  FUZZ_CHECK(comment->size() < 2044);
  const auto head = arj::main_block(*layout, *comment, 1700000000);
  if (!head) return 0;

  std::string stamped = *head;
  std::vector<std::string> kept_blocks;
  for (const arj::Member& m : layout->members) {
    FUZZ_CHECK(m.offset < m.end && static_cast<std::uint64_t>(m.end) <= archive.size());
    if (m.name == "AD.TXT") continue;
    kept_blocks.push_back(archive.substr(m.offset, m.end - m.offset));
    stamped += kept_blocks.back();
  }
  const std::string ad = "the advertisement\r\n";
  stamped += arj::stored_member_block("AD.TXT", ad, 1700000000);
  stamped += arj::end_marker;

  const auto again =
      arj::read_layout(reader_of(stamped), static_cast<std::int64_t>(stamped.size()), &why);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(again->comment == *comment);
  FUZZ_CHECK(again->archive_name == layout->archive_name);
  FUZZ_CHECK(again->main_extensions == layout->main_extensions);
  FUZZ_CHECK(again->members.size() == kept_blocks.size() + 1);
  for (std::size_t i = 0; i < kept_blocks.size(); ++i) {
    const arj::Member& m = again->members[i];
    FUZZ_CHECK(stamped.substr(m.offset, m.end - m.offset) == kept_blocks[i]);
  }
  const arj::Member& last = again->members.back();
  FUZZ_CHECK(last.name == "AD.TXT");
  FUZZ_CHECK(stamped.substr(last.end - ad.size(), ad.size()) == ad);
  return 0;
}
