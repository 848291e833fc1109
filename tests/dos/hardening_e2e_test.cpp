// The built pinwex on a node that someone tries to mislead: paths that
// climb out of a drive, links waiting in TEMP, FIFOs where files belong, a
// sysop's own pkzip that damages the archive and fails, and host paths
// that lie inside a drive's folder. Every run is bounded by `timeout`, so
// a program that waits for ever fails its test instead of hanging it.
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/node.hpp"
#include "tests/support/stamping_node.hpp"
#include "tests/support/table.hpp"

namespace {

using testsupport::count;
using testsupport::file_exists;
using testsupport::for_each_row;
using testsupport::make_dirs;
using testsupport::NodeFolder;
using testsupport::read_file;
using testsupport::Result;
using testsupport::tool;
using testsupport::write_file;
using testsupport::write_script;

// pinwex killed by `timeout` ends with 128 + SIGKILL.
constexpr int killed_by_timeout = 137;

const std::string logo_text = "Downloaded from Hard BBS\r\n";
const std::string gif_comment_text = "HARD BBS";

class Hardening : public testsupport::StampingNode {
 protected:
  void SetUp() override {
    lay_out("CD", logo_text, "Hard BBS ad\r\n", "CALLER");
    write_file(c_ + "/PCB/GIFCOM.EXT",
               std::string("\x21\xfe\x08", 3) + gif_comment_text + std::string(1, '\0'));
    work_ = node_.root() / "work";
    make_dirs(work_);
    write_file(work_ + "/DOC.TXT", "documentation\n");
    EXPECT_EQ(tool({"zip", "-q", "-j", work_ + "/ONE.ZIP", work_ + "/DOC.TXT"}).exit_code, 0);
    EXPECT_EQ(
        tool({"/usr/local/bin/convert", "-size", "16x8", "gradient:red-blue", work_ + "/ONE.GIF"})
            .exit_code,
        0);
    zip_ = read_file(work_ + "/ONE.ZIP");
    gif_ = read_file(work_ + "/ONE.GIF");
  }

  // Runs pinwex on `list` (lines without their CR LF) with copy-all as
  // given, at most `limit_s` seconds.
  Result stamp(const std::vector<std::string>& list, bool cc,
               std::map<std::string, std::string> env = {}, int limit_s = 30,
               const std::string& argument3 = "@") {
    std::vector<std::string> lines = NodeFolder::default_lines();
    lines[10] = cc ? "Y" : "N";
    node_.config(lines);
    std::string bytes;
    for (const std::string& l : list) bytes += l + "\r\n";
    if (!list_is_special_) node_.list(bytes);
    std::remove((node_.home() + "/pinwex.lst").c_str());
    testsupport::Process p;
    p.argv = {"/usr/bin/timeout",
              "-s",
              "KILL",
              std::to_string(limit_s),
              testsupport::program("pinwex"),
              "PINWEX.CFG",
              "1",
              argument3,
              "3"};
    p.cwd = node_.home();
    p.env = node_.env();
    for (auto& [k, v] : env) p.env[k] = v;
    p.env.erase("COMSPEC");
    p.unset.push_back("COMSPEC");
    return testsupport::run(p);
  }

  std::string comment_of(const std::string& zip) const {
    const std::string out = tool({"unzip", "-z", zip}).out;
    const std::size_t nl = out.find('\n');
    return nl == std::string::npos ? std::string() : out.substr(nl + 1);
  }

  static bool single_regular_file(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
  }

  std::string work_;
  std::string zip_, gif_;
  bool list_is_special_ = false;
};

// ".." at a drive's root stays at the root: a list line cannot reach a
// file beside the drive's folder, with or without a backslash after the
// colon.
TEST_F(Hardening, DrivePathsNeverClimbOutOfTheDrivesFolder) {
  const std::string secret = "not for callers\n";
  write_file(node_.root() / "SECRET.TXT", secret);  // beside drive_L
  write_file(l_ + "/CD/SECRET.TXT", "the CD's own SECRET.TXT\n");
  const std::vector<std::string> list = {"L:\\..\\SECRET.TXT", "L:..\\..\\SECRET.TXT",
                                         "L:\\CD\\..\\..\\..\\SECRET.TXT"};
  const Result r = stamp(list, true);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  // Each line names L:\SECRET.TXT, which is not there: the copy fails and
  // the line goes out as it came.
  EXPECT_FALSE(file_exists(f_ + "/TEMP1/SECRET.TXT"));
  EXPECT_EQ(count(r.out, "Error copying"), 3) << r.out;
  EXPECT_EQ(listed(), list);

  // The drive's own file is reached by the same climb.
  const Result inside = stamp({"L:\\CD\\..\\..\\CD\\SECRET.TXT"}, true);
  ASSERT_EQ(inside.exit_code, 0) << inside.out << inside.err;
  EXPECT_EQ(read_file(f_ + "/TEMP1/SECRET.TXT"), "the CD's own SECRET.TXT\n");
}

// Links named like the next copies wait in TEMP: symbolic and hard, to
// other masters and to the very file being copied. Every master stays as
// it was; each copy is a file of its own, stamped.
TEST_F(Hardening, LinksInTempAreReplacedNeverWrittenThrough) {
  for (const char* n : {"UTIL.ZIP", "OTHER.ZIP", "SAME.ZIP"}) write_file(l_ + "/CD/" + n, zip_);
  write_file(l_ + "/CD/OTHER.ZIP", zip_ + "");  // same bytes, its own file
  for (const char* n : {"PIC.GIF", "OTHER.GIF"}) write_file(l_ + "/CD/" + n, gif_);
  const std::string other_zip = read_file(l_ + "/CD/OTHER.ZIP");
  const std::string temp = f_ + "/TEMP1/";
  ASSERT_EQ(::symlink("../../drive_L/CD/OTHER.ZIP", (temp + "UTIL.ZIP").c_str()), 0);
  ASSERT_EQ(::link((l_ + "/CD/OTHER.GIF").c_str(), (temp + "PIC.GIF").c_str()), 0);
  ASSERT_EQ(::link((l_ + "/CD/SAME.ZIP").c_str(), (temp + "SAME.ZIP").c_str()), 0);

  for (bool cc : {false, true}) {
    SCOPED_TRACE(cc ? "copy-all on" : "copy-all off");
    const Result r = stamp({"L:\\CD\\UTIL.ZIP", "L:\\CD\\PIC.GIF", "L:\\CD\\SAME.ZIP"}, cc);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(listed(), (std::vector<std::string>{"F:\\TEMP1\\UTIL.ZIP", "F:\\TEMP1\\PIC.GIF",
                                                  "F:\\TEMP1\\SAME.ZIP"}));
    for (const char* n : {"UTIL.ZIP", "SAME.ZIP"}) EXPECT_EQ(read_file(l_ + "/CD/" + n), zip_) << n;
    EXPECT_EQ(read_file(l_ + "/CD/OTHER.ZIP"), other_zip);
    for (const char* n : {"PIC.GIF", "OTHER.GIF"}) EXPECT_EQ(read_file(l_ + "/CD/" + n), gif_) << n;
    for (const char* n : {"UTIL.ZIP", "PIC.GIF", "SAME.ZIP"}) {
      EXPECT_TRUE(single_regular_file(temp + n)) << n;
    }
    EXPECT_EQ(comment_of(temp + "UTIL.ZIP"), "Downloaded from Hard BBS\n");
    EXPECT_EQ(comment_of(temp + "SAME.ZIP"), "Downloaded from Hard BBS\n");
    EXPECT_EQ(count(read_file(temp + "PIC.GIF"), gif_comment_text), 1);
  }
}

// A FIFO where pinwex expects a file: it is treated as a file that cannot
// be opened, with the usual message, and the run ends at once.
TEST_F(Hardening, FifosWhereFilesBelongAreNotWaitedOn) {
  write_file(l_ + "/CD/UTIL.ZIP", zip_);
  write_file(l_ + "/CD/PIC.GIF", gif_);
  ASSERT_EQ(tool({"arj", "a", "-y", "-e", l_ + "/CD/TOOLS.ARJ", work_ + "/DOC.TXT"}).exit_code, 0);
  struct Case {
    const char* what;
    std::string fifo;  // made a FIFO for the run
    std::vector<std::string> list;
    bool cc;
    std::string says;  // on standard output
    std::vector<std::string> listed;
    int exit_code = 0;
  } cases[] = {
      {"caller log",
       c_ + "/PCB/CALLER",
       {"L:\\CD\\UTIL.ZIP"},
       false,
       "Error opening Caller Log-Bypassing",
       {"F:\\TEMP1\\UTIL.ZIP"}},
      {"PCBOARD.SYS",
       node_.home() + "/PCBOARD.SYS",
       {"L:\\CD\\UTIL.ZIP"},
       false,
       "Error reading PCBOARD.SYS..Bypassing",
       {"F:\\TEMP1\\UTIL.ZIP"}},
      {"listed file",
       l_ + "/CD/PIPE.ZIP",
       {"L:\\CD\\PIPE.ZIP"},
       true,
       "Error copying L:\\CD\\PIPE.ZIP to TEMP..Bypassing",
       {"L:\\CD\\PIPE.ZIP"}},
      {"logo file, pkzip",
       c_ + "/PCB/LOGO.TXT",
       {"L:\\CD\\UTIL.ZIP"},
       false,
       "Error running pkzip on UTIL.ZIP..Sending it unchanged",
       {"F:\\TEMP1\\UTIL.ZIP"}},
      {"logo file, arj",
       c_ + "/PCB/LOGO.TXT",
       {"L:\\CD\\TOOLS.ARJ"},
       false,
       "Error running arj on TOOLS.ARJ..Sending it unchanged",
       {"F:\\TEMP1\\TOOLS.ARJ"}},
      {"AD file",
       c_ + "/PCB/AD.TXT",
       {"L:\\CD\\UTIL.ZIP"},
       false,
       "Error running pkzip on UTIL.ZIP..Sending it without the AD File",
       {"F:\\TEMP1\\UTIL.ZIP"}},
      {"GIF comment file",
       c_ + "/PCB/GIFCOM.EXT",
       {"L:\\CD\\PIC.GIF"},
       false,
       "Cannot open GIFCOM.EXT..Bypassing",
       {"F:\\TEMP1\\PIC.GIF"}},
      {"PCBDSZ.LST", node_.home() + "/PCBDSZ.LST", {}, false, "Error Opening PCBDSZ.LST", {}, 1},
  };
  for_each_row(cases, [&](const Case& c) {
    const std::string kept = file_exists(c.fifo) ? read_file(c.fifo) : std::string();
    const bool existed = file_exists(c.fifo);
    std::remove(c.fifo.c_str());
    ASSERT_EQ(::mkfifo(c.fifo.c_str(), 0644), 0);
    list_is_special_ = c.what == std::string("PCBDSZ.LST");
    const Result r = stamp(c.list, c.cc, {}, 20);
    list_is_special_ = false;
    EXPECT_NE(r.exit_code, killed_by_timeout) << "pinwex waited on the FIFO";
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_EQ(listed(), c.listed);
    std::remove(c.fifo.c_str());
    if (existed) write_file(c.fifo, kept);
  });
}

// A pkzip of the sysop's own, found first on PATH, damages the archive
// and fails: the copy goes out exactly as it was before that step.
TEST_F(Hardening, AFailingArchiverOfTheSysopsIsUndone) {
  write_file(l_ + "/CD/UTIL.ZIP", zip_);
  const std::string bin = node_.root() / "bin";
  make_dirs(bin);
  const std::string ours = testsupport::adapter("pkzip");
  struct Case {
    const char* what;
    std::string script;  // the body of bin/pkzip
    std::string says;
    bool comment_kept;  // the comment step had worked
  } cases[] = {
      {"comment step cuts the archive and fails",
       "for a; do case \"$a\" in *.ZIP) head -c 40 \"$a\" > \"$a.cut\"; cat \"$a.cut\" > \"$a\"; "
       "rm \"$a.cut\";; esac; done\nexit 2\n",
       "Error running pkzip on UTIL.ZIP..Sending it unchanged", false},
      {"comment step appends garbage and is killed",
       "for a; do case \"$a\" in *.ZIP) printf 'garbage' >> \"$a\";; esac; done\nkill -9 $$\n",
       "Error running pkzip on UTIL.ZIP..Sending it unchanged", false},
      {"AD step empties the archive and fails",
       "if [ \"$1\" = -z ]; then exec " + ours +
           " \"$@\"; fi\nfor a; do case \"$a\" in *.ZIP) : > \"$a\";; esac; done\nexit 1\n",
       "Error running pkzip on UTIL.ZIP..Sending it without the AD File", true},
  };
  for_each_row(cases, [&](const Case& c) {
    write_script(bin + "/pkzip", c.script);
    const Result r = stamp({"L:\\CD\\UTIL.ZIP"}, false, {{"PATH", bin + ":/usr/bin:/bin"}});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    const std::string copy = f_ + "/TEMP1/UTIL.ZIP";
    EXPECT_EQ(tool({"unzip", "-tq", copy}).exit_code, 0);
    if (c.comment_kept) {
      EXPECT_EQ(comment_of(copy), "Downloaded from Hard BBS\n");
      EXPECT_EQ(tool({"unzip", "-l", copy}).out.find("AD.TXT"), std::string::npos);
    } else {
      EXPECT_EQ(read_file(copy), zip_);
    }
    EXPECT_EQ(read_file(l_ + "/CD/UTIL.ZIP"), zip_);
  });
}

// A BBS that writes host paths: one inside the folder DOSDRIVE_L names
// (directly or through a link) lies on drive L and is stamped in TEMP like
// L:\ lines; one elsewhere goes out as given.
TEST_F(Hardening, HostPathsInsideADrivesFolderAreOnThatDrive) {
  for (const char* n : {"X.ZIP", "Y.ZIP", "W.ZIP"}) write_file(l_ + "/CD/" + n, zip_);
  const std::string elsewhere = node_.root() / "elsewhere";
  make_dirs(elsewhere);
  write_file(elsewhere + "/Z.ZIP", zip_);
  write_file(elsewhere + "/V.ZIP", zip_);
  ASSERT_EQ(::symlink(l_.c_str(), (node_.root() / "cd-link").c_str()), 0);
  const std::vector<std::string> list = {"L:\\CD\\X.ZIP", l_ + "/CD/Y.ZIP", elsewhere + "/Z.ZIP",
                                         node_.root() / "cd-link/CD/W.ZIP",
                                         l_ + "/../elsewhere/V.ZIP"};
  const Result r = stamp(list, false);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(listed(),
            (std::vector<std::string>{"F:\\TEMP1\\X.ZIP", "F:\\TEMP1\\Y.ZIP", elsewhere + "/Z.ZIP",
                                      "F:\\TEMP1\\W.ZIP", l_ + "/../elsewhere/V.ZIP"}));
  for (const char* n : {"X.ZIP", "Y.ZIP", "W.ZIP"}) {
    const std::string copy = f_ + "/TEMP1/" + n;
    EXPECT_EQ(comment_of(copy), "Downloaded from Hard BBS\n") << n;
    EXPECT_EQ(read_file(l_ + "/CD/" + n), zip_) << n;
  }
  for (const char* n : {"Z.ZIP", "V.ZIP"}) {
    EXPECT_FALSE(file_exists(f_ + "/TEMP1/" + n)) << n;
    EXPECT_EQ(read_file(elsewhere + "/" + n), zip_) << n;
  }

  // The one file named on the command line, the same way.
  std::remove((f_ + "/TEMP1/Y.ZIP").c_str());
  const Result one = stamp({}, false, {}, 30, l_ + "/CD/Y.ZIP");
  ASSERT_EQ(one.exit_code, 0) << one.out << one.err;
  EXPECT_EQ(listed(), std::vector<std::string>{"F:\\TEMP1\\Y.ZIP"});
  EXPECT_EQ(comment_of(f_ + "/TEMP1/Y.ZIP"), "Downloaded from Hard BBS\n");
}

// A picture with no image at all: stamped, then its stamped copy stamped
// again, it holds exactly one comment.
TEST_F(Hardening, AnImagelessGifStampedTwiceHoldsOneComment) {
  // Header, a screen with a two-colour table whose last byte is not zero,
  // and the trailer.
  const std::string bare = std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13) +
                           std::string("\x00\x00\x00\xff\xff\xff", 6) + ";";
  write_file(l_ + "/CD/BARE.GIF", bare);
  ASSERT_EQ(stamp({"L:\\CD\\BARE.GIF"}, false).exit_code, 0);
  const std::string once = read_file(f_ + "/TEMP1/BARE.GIF");
  EXPECT_EQ(count(once, gif_comment_text), 1);
  write_file(l_ + "/CD/BARE.GIF", once);
  const Result r = stamp({"L:\\CD\\BARE.GIF"}, false);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const std::string twice = read_file(f_ + "/TEMP1/BARE.GIF");
  EXPECT_EQ(count(twice, gif_comment_text), 1);
  EXPECT_EQ(twice, once);
  EXPECT_EQ(tool({"gifsicle", "--info", f_ + "/TEMP1/BARE.GIF"}).exit_code, 0);
}

}  // namespace
