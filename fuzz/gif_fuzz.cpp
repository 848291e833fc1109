// GIF stamping end to end: fgif on a fuzzed picture in a node TEMP folder,
// with a fuzzed comment file. Input: one byte n, then n bytes of
// GIFCOM.EXT (n = 0: a plain comment extension), then the picture, or,
// when that does not start with "GIF8", a recipe for one (fuzz/gif_recipe.hpp).
// Properties: a picture that decodes (by our own decoder, fuzz/gif_decode.hpp)
// is stamped and still decodes, to the same screen and frames; the stamped
// file is the picture up to the chosen cut, the comment file and a trailer
// (version 87a raised to 89a); a picture that is no complete GIF, or a
// comment file that is not extension blocks, leaves the file as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_support.hpp"
#include "fuzz/gif_decode.hpp"
#include "fuzz/gif_recipe.hpp"
#include "stamper/gif_blocks.hpp"
#include "stamper/gif_comment.hpp"
#include "stamper/listed_file.hpp"
#include "stamper/node.hpp"

namespace {

std::string picture_path;
std::string comment_path;

const std::string default_comment("\x21\xFE\x0BMy BBS 2.25\x00", 15);

std::string read_all(const std::string& path) {
  std::string out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  FUZZ_CHECK(fd >= 0);
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    FUZZ_CHECK(n >= 0);
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

stamper::ByteWindow window_on(const std::string& bytes) {
  return stamper::ByteWindow(
      static_cast<std::int64_t>(bytes.size()),
      [&bytes](std::int64_t offset, std::uint8_t* buf, std::size_t n) {
        const auto at = static_cast<std::size_t>(offset);
        const std::size_t k = std::min(n, bytes.size() - at);
        std::memcpy(buf, bytes.data() + at, k);
        return static_cast<long>(k);
      },
      // A small window, so that reads cross its edges.
      64);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string& root = fuzz::temp_dir();
  ::mkdir((root + "/T1").c_str(), 0755);
  picture_path = root + "/T1/PIC.GIF";
  comment_path = root + "/GIFCOM.EXT";
  // fgif's console messages would flood the fuzzer's own output (stderr),
  // and PINWEX.LST lands in the current folder.
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0 || ::dup2(null, 1) < 0 || ::chdir(root.c_str()) != 0) std::abort();
  ::close(null);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in = fuzz::as_text(data, size);
  if (in.empty()) return 0;
  const std::size_t n = std::min<std::size_t>(static_cast<std::uint8_t>(in[0]), in.size() - 1);
  const std::string comment = n == 0 ? default_comment : std::string(in.substr(1, n));
  std::string picture(in.substr(1 + n));
  // Bytes that are no GIF would only ever test the refusal: read them as a
  // recipe for one instead.
  if (picture.compare(0, 4, "GIF8") != 0) picture = fuzz::gif::build_picture(picture);
  fuzz::write_file(comment_path, comment);
  fuzz::write_file(picture_path, picture);

  stamper::Node node;
  stamper::Run& run = node.run;
  run.mn = "1";
  run.cfg.td = fuzz::temp_dir() + "/T";
  run.cfg.gc = comment_path;
  run.cfg.gs = "Y";
  run.opts = stamper::interpret(run.cfg);
  // The picture lies in the node's TEMP folder, where its copy would be.
  const stamper::ListedFile file = stamper::listed_file(run, picture_path);
  node.reporter.report(stamper::fgif(run, file, node.reporter));
  const std::string out = read_all(picture_path);
  ::unlink("pinwex.lst");

  stamper::ByteWindow bytes = window_on(picture);
  const stamper::gif::Plan plan = stamper::gif::plan_cut(bytes);
  const std::optional<fuzz::gif::Picture> before = fuzz::gif::decode(picture);
  if (before) FUZZ_CHECK(stamper::gif::usable(plan.walk));

  if (!stamper::gif::usable(plan.walk) || !stamper::gif::is_extension_blocks(comment)) {
    FUZZ_CHECK(out == picture);
    return 0;
  }
  FUZZ_CHECK(plan.cut.at >= 0 && static_cast<std::size_t>(plan.cut.at) <= picture.size());
  std::string want = picture.substr(0, static_cast<std::size_t>(plan.cut.at)) + comment + ";";
  if (picture.compare(0, 6, "GIF87a") == 0) want[4] = '9';
  FUZZ_CHECK(out == want);

  if (before) {
    const std::optional<fuzz::gif::Picture> after = fuzz::gif::decode(out);
    FUZZ_CHECK(after.has_value());
    FUZZ_CHECK(after->screen == before->screen);
    FUZZ_CHECK(after->frames == before->frames);
  }
  return 0;
}
