// GIF stamping end to end: pictures made at test time by ImageMagick and
// gifsicle, stamped by fgif called directly and by the built pinwex, then
// read back by gifsicle and decoded by ImageMagick.
#include "stamper/gif_comment.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

#include "stamper/caller_log.hpp"
#include "stamper/gif_blocks.hpp"
#include "stamper/node.hpp"
#include "tests/stamper/gif_test_bytes.hpp"
#include "tests/support/node.hpp"
#include "tests/support/table.hpp"

namespace {

using testsupport::for_each_row;
using namespace testsupport;

std::string find_tool(const std::string& name) {
  std::stringstream path(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(path, dir, ':')) {
    const std::string p = dir + "/" + name;
    if (::access(p.c_str(), X_OK) == 0) return p;
  }
  return "";
}

Result tool(const std::string& name, std::vector<std::string> args) {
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

Info gif_info(const std::string& path) {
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
std::string pixels(const std::string& path) {
  const Result r = tool("convert", {path, "rgba:-"});
  EXPECT_EQ(r.exit_code, 0) << path << ": " << r.err;
  return r.out;
}

const std::string our_text = "Downloaded from Test BBS";
const std::string gifcom = giftest::comment(our_text);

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

Pictures* pictures = nullptr;

// An XMP packet as applications store it: raw after the identifier, then
// the 257-byte ramp that lets a sub-block reader find the terminator.
std::string xmp_extension() {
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
    p.make_bytes("OLDCOMM.GIF", single.substr(0, single.size() - 1) +
                                    giftest::comment("Other BBS was here") + ";");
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

TEST_F(GifPictures, StampedPicturesKeepTheirFramesAndPixelsAndGainOneComment) {
  DirectStamp direct;
  for (const auto& name : pictures->names) {
    SCOPED_TRACE(name);
    const std::string original = pictures->path(name);
    const Info before = gif_info(original);
    ASSERT_EQ(before.exit_code, 0) << before.err;
    ASSERT_TRUE(before.err.empty()) << before.err;
    write_file(direct.temp(name), read_file(original));
    EXPECT_EQ(direct.stamp(name), "");
    const std::string stamped = direct.temp(name);

    const Info after = gif_info(stamped);
    EXPECT_EQ(after.exit_code, 0);
    EXPECT_EQ(after.err, "");
    EXPECT_EQ(after.images, before.images);
    EXPECT_EQ(std::count(after.comments.begin(), after.comments.end(), our_text), 1);
    EXPECT_EQ(std::count(after.comments.begin(), after.comments.end(), "Other BBS was here"), 0);
    EXPECT_EQ(pixels(stamped), pixels(original));
    EXPECT_EQ(read_file(stamped).substr(0, 6), "GIF89a");

    // Stamping the stamped picture again changes nothing.
    const std::string once = read_file(stamped);
    EXPECT_EQ(direct.stamp(name), "");
    EXPECT_EQ(read_file(stamped), once);
  }
  // Each stamping listed the TEMP copy.
  std::string expected;
  for (const auto& name : pictures->names) {
    expected += direct.temp(name) + "\r\n" + direct.temp(name) + "\r\n";
  }
  EXPECT_EQ(direct.list(), expected);
}

TEST_F(GifPictures, TheMendMattersForTheseRealPictures) {
  // Where the old cut point would have removed images: the small animation
  // (NETSCAPE2.0 after the colour table) and the XMP picture.
  for (const char* name : {"ANIM.GIF", "XMP.GIF"}) {
    SCOPED_TRACE(name);
    const std::string bytes = pictures->bytes(name);
    ASSERT_LT(bytes.size(), 10001u);
    stamper::ByteWindow w(static_cast<std::int64_t>(bytes.size()),
                          [&](std::int64_t off, std::uint8_t* buf, std::size_t n) {
                            std::memcpy(buf, bytes.data() + off, n);
                            return static_cast<long>(n);
                          });
    const auto plan = stamper::gif::plan_cut(w);
    EXPECT_TRUE(plan.scan.by_extension);
    EXPECT_FALSE(plan.cut.kept_scan_point);
    EXPECT_GT(plan.cut.at, plan.scan.k);
  }
  EXPECT_GT(pictures->bytes("BIGANIM.GIF").size(), 10001u);
}

TEST_F(GifPictures, WhereTheOldCutIsSafeTheResultIsItsByteForByte) {
  DirectStamp direct;
  const std::string single = pictures->bytes("SINGLE.GIF");
  const std::string g87 = pictures->bytes("SINGLE87.GIF");
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  } cases[] = {
      {"ends in 00 3B", single, single.substr(0, single.size() - 1) + gifcom + ";"},
      {"old comment at the end", pictures->bytes("OLDCOMM.GIF"),
       single.substr(0, single.size() - 1) + gifcom + ";"},
      {"1A padding", single + std::string(40, '\x1a'),
       single.substr(0, single.size() - 1) + gifcom + ";"},
      {"GIF87a", g87, "GIF89a" + g87.substr(6, g87.size() - 7) + gifcom + ";"},
  };
  for_each_row(cases, [&](const auto& c) {
    write_file(direct.temp("P.GIF"), c.input);
    direct.stamp("P.GIF");
    EXPECT_EQ(read_file(direct.temp("P.GIF")), c.expected);
  });
}

TEST(GifFailures, AMissingCopyIsLeftUnlisted) {
  DirectStamp direct;
  // No TEMP copy at all.
  EXPECT_EQ(direct.stamp("NONE.GIF"), "Error opening " + direct.temp("NONE.GIF") + "\n");
  EXPECT_EQ(direct.list(), "");
  EXPECT_EQ(direct.outcome.log, std::vector<stamper::LogCode>{stamper::LogCode::opening_gif});
  EXPECT_EQ(direct.outcome.cause.kind, host::Failure::Kind::open_failed);
  EXPECT_EQ(direct.outcome.cause.error, ENOENT);
}

// The picture is never touched before the comment file is read: a comment
// file that is missing or cannot be read sends it unchanged, as an
// unusable one does, with the caller-log entry for GIFCOM.EXT.
TEST(GifFailures, AMissingOrUnreadableCommentFileSendsThePictureUnchanged) {
  DirectStamp direct;
  const std::string log = direct.path("CALLER");
  direct.log_to(log);
  const std::string pic = giftest::header("GIF87a") + giftest::image("\x55\x55") + ";";
  const struct {
    const char* what;
    std::function<void(const std::string&)> spoil;
  } cases[] = {
      {"missing", [](const std::string& p) { std::filesystem::remove(p); }},
      {"a folder in its place",
       [](const std::string& p) {
         std::filesystem::remove(p);
         make_dirs(p);
       }},
  };
  std::string listed;
  for_each_row(cases, [&](const auto& c) {
    write_file(log, "");
    write_file(direct.temp("A.GIF"), pic);
    c.spoil(direct.path("GIFCOM.EXT"));
    EXPECT_EQ(direct.stamp("A.GIF"), "Cannot open GIFCOM.EXT..Bypassing\n");  // no screen
    EXPECT_EQ(read_file(direct.temp("A.GIF")), pic);
    listed += direct.temp("A.GIF") + "\r\n";
    EXPECT_EQ(direct.list(), listed);
    EXPECT_EQ(direct.outcome.word, stamper::word_gif_unusable);
    EXPECT_EQ(direct.outcome.label, stamper::label_moved);
    EXPECT_EQ(read_file(log), stamper::caller_record(stamper::LogCode::opening_gif_comment, 0, 0));
    EXPECT_TRUE(direct.outcome.cause);
    EXPECT_EQ(direct.outcome.cause.subject, direct.path("GIFCOM.EXT"));
    std::filesystem::remove_all(direct.path("GIFCOM.EXT"));
  });
}

TEST(GifFailures, UnusableInputGoesOutUnchangedAndNamed) {
  DirectStamp direct;
  const std::string pic = giftest::header() + giftest::image(std::string(300, '\x55')) + ";";
  struct Case {
    const char* name;
    std::string picture;
    std::string gifcom;
    std::string message;
  } cases[] = {
      {"PNG named .GIF", "\x89PNG\r\n\x1a\n" + std::string(100, 'x'), gifcom,
       "X.GIF is not a complete GIF, sent unchanged\n"},
      {"cut short in image data", pic.substr(0, 200), gifcom,
       "X.GIF is not a complete GIF, sent unchanged\n"},
      {"empty file", "", gifcom, "X.GIF is not a complete GIF, sent unchanged\n"},
      {"comment file of plain text", pic, "Downloaded from Test BBS\r\n",
       "GIFCOM.EXT is no GIF extension, X.GIF sent unchanged\n"},
  };
  std::string listed;
  for_each_row(cases, [&](const auto& c) {
    write_file(direct.path("GIFCOM.EXT"), c.gifcom);
    write_file(direct.temp("X.GIF"), c.picture);
    EXPECT_EQ(direct.stamp("X.GIF"), c.message);
    EXPECT_EQ(read_file(direct.temp("X.GIF")), c.picture);
    listed += direct.temp("X.GIF") + "\r\n";
    EXPECT_EQ(direct.list(), listed);
  });
}

TEST(GifFailures, AnEmptyCommentFileLeavesTheCutAndATrailer) {
  DirectStamp direct;
  write_file(direct.path("GIFCOM.EXT"), "");
  const std::string body = giftest::header() + giftest::image("\x55\x55");
  write_file(direct.temp("E.GIF"), body + giftest::comment("old") + ";" + "\x1a\x1a");
  direct.stamp("E.GIF");
  EXPECT_EQ(read_file(direct.temp("E.GIF")), body + ";");
}

// The built pinwex on a node: drives, configuration, the whole route.
class GifNode : public GifPictures {
 protected:
  GifNode() {
    source_ = node_.drive('L');
    temp_ = node_.drive('F') + "/TEMP1";
    make_dirs(temp_);
    make_dirs(node_.drive('C') + "/PCB");
    write_file(node_.root() / "drive_C/PCB/GIFCOM.EXT", gifcom);
    cfg_ = node_.config(NodeFolder::default_lines());
    node_.graphics_flag('N');
  }
  NodeFolder node_;
  std::string source_, temp_, cfg_;
};

TEST_F(GifNode, PinwexStampsEveryPictureOfTheListLikeTheDirectCall) {
  std::string list, expected;
  for (const auto& name : pictures->names) {
    write_file(source_ + "/" + name, pictures->bytes(name));
    list += "L:\\" + name + "\r\n";
    expected += "F:\\TEMP1\\" + name + "\r\n";
  }
  write_file(source_ + "/NOTGIF.GIF", "GIF89a but then plain text follows here.");
  list += "L:\\NOTGIF.GIF\r\n";
  expected += "F:\\TEMP1\\NOTGIF.GIF\r\n";
  node_.list(list);
  const Result r = node_.pinwex({cfg_, "1", "@", "1"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("NOTGIF.GIF is not a complete GIF, sent unchanged\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(node_.read("pinwex.lst"), expected);
  EXPECT_EQ(read_file(temp_ + "/NOTGIF.GIF"), "GIF89a but then plain text follows here.");

  DirectStamp direct;
  for (const auto& name : pictures->names) {
    SCOPED_TRACE(name);
    write_file(direct.temp(name), pictures->bytes(name));
    direct.stamp(name);
    EXPECT_EQ(read_file(temp_ + "/" + name), read_file(direct.temp(name)));
    const Info info = gif_info(temp_ + "/" + name);
    EXPECT_EQ(info.exit_code, 0);
    EXPECT_EQ(info.images, gif_info(pictures->path(name)).images);
    EXPECT_EQ(pixels(temp_ + "/" + name), pixels(pictures->path(name)));
  }
}

TEST_F(GifNode, AWriteThatRunsOutOfSpaceLeavesTheOriginalPicture) {
  // The picture fits under the file-size limit; picture and comment do not.
  const std::string pic = pictures->bytes("SINGLE.GIF");
  const std::string big_comment = giftest::comment(std::string(5000, 'c'));
  write_file(node_.root() / "drive_C/PCB/GIFCOM.EXT", big_comment);
  write_file(source_ + "/PIC.GIF", pic);

  auto run_limited = [&](const std::string& blocks) {
    Process p;
    p.argv = {"/bin/sh",         "-c", "trap '' XFSZ; ulimit -f " + blocks + "; exec \"$0\" \"$@\"",
              program("pinwex"), cfg_, "1",
              "L:\\PIC.GIF",     "1"};
    p.cwd = node_.home();
    p.env = node_.env();
    p.env.erase("COMSPEC");
    p.unset.push_back("COMSPEC");
    return run(p);
  };
  // A limit (in 512-byte blocks) between the picture's size and the stamped size.
  const Result limited = run_limited(std::to_string(pic.size() / 512 + 2));
  EXPECT_EQ(limited.exit_code, 0) << limited.err;
  EXPECT_NE(limited.out.find("Cannot write PIC.GIF, sent unchanged\n"), std::string::npos)
      << limited.out;
  EXPECT_EQ(read_file(temp_ + "/PIC.GIF"), pic);
  EXPECT_EQ(node_.read("pinwex.lst"), "F:\\TEMP1\\PIC.GIF\r\n");

  // The same run with room to spare stamps it.
  std::filesystem::remove(node_.home() + "/pinwex.lst");
  const Result roomy = run_limited("unlimited");
  EXPECT_EQ(roomy.out.find("sent unchanged"), std::string::npos) << roomy.out;
  EXPECT_EQ(read_file(temp_ + "/PIC.GIF").size(), pic.size() - 1 + big_comment.size() + 1);
  EXPECT_EQ(gif_info(temp_ + "/PIC.GIF").err, "");
}

}  // namespace
