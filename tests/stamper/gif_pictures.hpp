#pragma once
// Real pictures for the GIF stamping tests, made once per test program by
// ImageMagick and gifsicle, what those tools read back in a picture, and
// fgif called directly on a node laid out in a temporary folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "stamper/gif_comment.hpp"
#include "stamper/node.hpp"
#include "tests/stamper/gif_test_bytes.hpp"
#include "tests/support/node.hpp"

namespace giftest {

using namespace testsupport;

inline std::string find_tool(const std::string& name) {
  std::stringstream path(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(path, dir, ':')) {
    const std::string p = dir + "/" + name;
    if (::access(p.c_str(), X_OK) == 0) return p;
  }
  return "";
}

inline Result tool(const std::string& name, std::vector<std::string> args) {
  Process p;
  p.argv = {find_tool(name)};
  if (p.argv[0].empty()) throw std::runtime_error(name + " is not installed");
  p.argv.insert(p.argv.end(), args.begin(), args.end());
  return run(p);
}

// What gifsicle reads in a picture.
struct Info {
  int exit_code = -1;
  std::string err;
  int images = 0;
  std::vector<std::string> comments;  // frame and end comments, in order
};

inline Info gif_info(const std::string& path) {
  const Result r = tool("gifsicle", {"--info", path});
  Info info{r.exit_code, r.err, 0, {}};
  std::stringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find("+ image #") != std::string::npos) ++info.images;
    const auto at = line.find("comment ");
    if (at != std::string::npos) info.comments.push_back(line.substr(at + 8));
  }
  return info;
}

// Every frame's pixels as ImageMagick decodes them.
inline std::string pixels(const std::string& path) {
  const Result r = tool("convert", {path, "rgba:-"});
  EXPECT_EQ(r.exit_code, 0) << path << ": " << r.err;
  return r.out;
}

inline const std::string our_text = "Downloaded from Test BBS";
inline const std::string gifcom = comment(our_text);

// The pictures, made once for all tests of this file.
struct Pictures {
  TempDir dir;
  std::vector<std::string> names;
  std::string path(const std::string& name) const { return dir / name; }
  std::string bytes(const std::string& name) const { return read_file(path(name)); }

  void make(const std::string& name, const std::string& program, std::vector<std::string> args) {
    for (auto& a : args) {
      if (const auto at = a.find("OUT"); at != std::string::npos) a.replace(at, 3, path(name));
    }
    const Result r = tool(program, args);
    if (r.exit_code != 0) throw std::runtime_error(program + " failed: " + r.err);
    names.push_back(name);
  }
  void make_bytes(const std::string& name, const std::string& bytes) {
    write_file(path(name), bytes);
    names.push_back(name);
  }
};

inline Pictures* pictures = nullptr;

// An XMP packet as applications store it: raw after the identifier, then
// the 257-byte ramp that lets a sub-block reader find the terminator.
inline std::string xmp_extension() {
  std::string e = std::string("\x21\xFF\x0B", 3) + "XMP DataXMP";
  e += "<?xpacket begin=\"\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><dc:title>t</dc:title>"
       "</x:xmpmeta><?xpacket end=\"w\"?>";
  e += '\x01';
  for (int v = 255; v >= 0; --v) e += static_cast<char>(v);
  e += '\0';
  return e;
}

class GifPictures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pictures = new Pictures;
    Pictures& p = *pictures;
    p.make("SINGLE87.GIF", "convert", {"-size", "64x48", "gradient:red-blue", "GIF87:OUT"});
    p.make("SINGLE.GIF", "convert", {"-size", "80x60", "plasma:fractal", "OUT"});
    p.make(
        "ANIM.GIF", "convert",
        {"-delay", "10", "-size", "32x32", "xc:red", "xc:green", "xc:blue", "-loop", "0", "OUT"});
    p.make(
        "NOISE.GIF", "convert",
        {"-size", "100x100", "xc:", "xc:", "xc:", "xc:", "+noise", "Random", "-loop", "0", "OUT"});
    p.make("BIGANIM.GIF", "gifsicle",
           {"-O2", "--loopcount=forever", p.path("NOISE.GIF"), "-o", "OUT"});
    const std::string single = p.bytes("SINGLE.GIF");
    // Another BBS's comment at the end, as a stamper before us left it.
    p.make_bytes("OLDCOMM.GIF",
                 single.substr(0, single.size() - 1) + comment("Other BBS was here") + ";");
    // XMP metadata before the image, right after the colour table.
    const std::string grad = p.bytes("SINGLE87.GIF");
    const std::size_t table = 3u << ((static_cast<unsigned char>(grad[10]) & 7) + 1);
    std::string xmp = grad.substr(0, 13 + table) + xmp_extension() + grad.substr(13 + table);
    xmp[4] = '9';
    p.make_bytes("XMP.GIF", xmp);
  }
  static void TearDownTestSuite() {
    delete pictures;
    pictures = nullptr;
  }
};

// fgif called directly, on a node laid out in a temporary folder; its
// outcome goes to the node's reporter.
class DirectStamp {
 public:
  DirectStamp() {
    make_dirs(dir_ / "TEMP1");
    write_file(dir_ / "GIFCOM.EXT", gifcom);
    run_.cfg.td = dir_ / "TEMP";
    run_.mn = "1";
    run_.cfg.gc = dir_ / "GIFCOM.EXT";
    run_.cfg.cl = "@";
  }
  std::string temp(const std::string& name) const { return dir_ / ("TEMP1/" + name); }
  // Entries go to this caller log from now on (none by default).
  void log_to(const std::string& path) { run_.cfg.cl = path; }
  std::string path(const std::string& name) const { return dir_ / name; }
  // Stamps TEMP1/name where it lies; what the console showed.
  std::string stamp(const std::string& name) {
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());  // PINWEX.LST is written here
    run_.opts = stamper::interpret(run_.cfg);
    const stamper::ListedFile file = stamper::listed_file(run_, temp(name));
    ::testing::internal::CaptureStdout();
    outcome = stamper::fgif(run_, file, node_.reporter);
    node_.reporter.report(outcome);
    const std::string out = ::testing::internal::GetCapturedStdout();
    std::filesystem::current_path(before);
    return out;
  }
  std::string list() const {
    return file_exists(dir_ / "pinwex.lst") ? read_file(dir_ / "pinwex.lst") : "";
  }
  stamper::Outcome outcome;  // the last stamp's

 private:
  TempDir dir_;
  stamper::Node node_;
  stamper::Run& run_ = node_.run;
};

}  // namespace giftest
