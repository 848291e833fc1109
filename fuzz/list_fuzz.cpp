// PCBDSZ.LST as the list loop reads it, and each line's routing decision.
// Input: the `md` setting on the first line, then the list file's bytes,
// written to a temporary drive and read through its DOS path.
// Properties: the lines read, joined, are the text-mode view of the file up
// to its first ^Z; every line but the last ends in its one "\n"; the matched
// drive test and the extension ignore case; the extension ignores trailing
// white space; a line written in text mode reads back the same.
#include <cctype>
#include <cstdlib>

#include "common/text.hpp"
#include "fuzz/fuzz_support.hpp"
#include "platform/dos/file.hpp"
#include "stamper/file_routing.hpp"

namespace {

std::string with_case(std::string_view s, int (*change)(int)) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(change(static_cast<unsigned char>(c)));
  return out;
}

void check_routing(std::string_view md, const std::string& line) {
  const char first = line.front();
  const std::size_t matched = text::striocc(md, first);
  FUZZ_CHECK(matched <= md.size());
  FUZZ_CHECK(matched >= text::strocc(md, first));
  FUZZ_CHECK(matched == text::striocc(md, static_cast<char>(std::toupper(first))));
  FUZZ_CHECK(matched == text::striocc(md, static_cast<char>(std::tolower(first))));
  FUZZ_CHECK(matched == text::striocc(with_case(md, std::toupper), first));

  // The file-name part of the line: after the last separator.
  const std::size_t slash = line.find_last_of("\\/");
  const std::string name = slash == std::string::npos ? line : line.substr(slash + 1);
  const stamper::Extension ext = stamper::extension_of(name);
  FUZZ_CHECK(ext == stamper::extension_of(with_case(name, std::toupper)));
  FUZZ_CHECK(ext == stamper::extension_of(with_case(name, std::tolower)));
  FUZZ_CHECK(ext == stamper::extension_of(name + " \t\r\n"));
  if (ext != stamper::Extension::other) FUZZ_CHECK(text::trimmed(name).size() >= 3);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("DOSDRIVE_P", fuzz::temp_dir().c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [md, file_bytes] = fuzz::first_line(fuzz::as_text(data, size));
  fuzz::write_file(fuzz::temp_dir() + "/PCBDSZ.LST", file_bytes);

  host::Failure why;
  auto list = dos::TextReader::open("p:\\pcbdsz.lst", why);
  FUZZ_CHECK(list.has_value());
  std::string joined;
  std::string previous;
  while (!list->at_end()) {
    const std::string line = list->read_line();
    FUZZ_CHECK(!list->failed());
    // Only the last line may lack its line end, and none holds two.
    FUZZ_CHECK(previous.empty() || previous.back() == '\n');
    const std::size_t nl = line.find('\n');
    FUZZ_CHECK(nl == std::string::npos || nl + 1 == line.size());
    FUZZ_CHECK(!line.empty() || list->at_end());
    if (!line.empty()) check_routing(md, line);
    // What PINWEX.LST is given in text mode reads back as it was.
    FUZZ_CHECK(dos::from_dos_text(dos::to_dos_text(line)) == line);
    joined += line;
    previous = line;
  }
  FUZZ_CHECK(list->read_line().empty());
  FUZZ_CHECK(joined == dos::from_dos_text(file_bytes));
  return 0;
}
