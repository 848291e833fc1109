// Our one-pass ARJ editor in the ARJ route, over archives Debian's arj
// made, judged by arj itself and by two independent readers, 7-Zip and
// The Unarchiver: `arj t` must test every member (it exits 0 while
// skipping ones it cannot read), `arj v` must show the comment, `7zz t`
// must find everything Ok, `lsar -t` must pass every member, and every
// member must come out byte for byte. Archives the editor cannot
// read with certainty must take arj's route exactly as before.
#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/dos/command_runner.hpp"
#include "stamper/download_list.hpp"
#include "stamper/file_routing.hpp"
#include "tests/stamper/stamper_fixture.hpp"
#include "tests/support/table.hpp"

namespace {

using testsupport::for_each_row;
using testsupport::read_file;
using testsupport::Result;
using testsupport::write_file;

Result run_in(std::vector<std::string> argv, const std::string& cwd,
              std::map<std::string, std::string> env = {}) {
  testsupport::Process p;
  p.argv = std::move(argv);
  if (p.argv[0].find('/') == std::string::npos) p.argv[0] = "/usr/bin/" + p.argv[0];
  p.cwd = cwd;
  p.env = std::move(env);
  return testsupport::run(p);
}

int count(const std::string& text, const std::string& word) {
  int n = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

std::string numbers(int lines) {
  std::string s;
  for (int i = 0; i < lines; ++i) s += "line " + std::to_string(i) + " of the text\n";
  return s;
}

std::string noise(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (char& c : s) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  return s;
}

class ArjOnePass : public testsupport::StamperNode {
 protected:
  void SetUp() override {
    StamperNode::SetUp();
    src_ = root_ / "src";
    testsupport::make_dirs(src_ + "/sub");
    files_ = {{"README.TXT", numbers(300)},
              {"DATA.BIN", noise(3000, 7)},
              {"sub/INNER.TXT", "inside a folder\n"},
              {"EMPTY.TXT", ""}};
    for (const auto& [name, bytes] : files_) write_file(src_ + "/" + name, bytes);
    run_.cfg.cc = "N";
  }

  // An archive of the source files made by Debian's arj with `switches`,
  // on the CD-ROM drive; its host path.
  std::string make(const std::string& name, const std::vector<std::string>& switches,
                   const std::map<std::string, std::string>& extra = {}) {
    for (const auto& [file, bytes] : extra) write_file(src_ + "/" + file, bytes);
    const std::string path = l_ + "/CDROM/" + name;
    std::remove(path.c_str());
    std::vector<std::string> argv{"arj", "a", "-y"};
    argv.insert(argv.end(), switches.begin(), switches.end());
    argv.push_back(path);
    for (const auto& [file, bytes] : files_) argv.push_back(file);
    for (const auto& [file, bytes] : extra) argv.push_back(file);
    const Result r = run_in(argv, src_);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    return path;
  }

  // The route for L:\CDROM\<name>, as the run sequence takes it.
  stamper::Outcome route(const std::string& name) {
    std::remove((home_ + "/pinwex.lst").c_str());
    testsupport::screen_codes.clear();
    runner_.calls.clear();
    const stamper::ListedFile file = entry("L:\\CDROM\\" + name);
    testing::internal::CaptureStdout();
    stamper::Outcome o = report(stamper::checkext(run_, file, progress()));
    console_ = testing::internal::GetCapturedStdout();
    return o;
  }

  // Every member arj and 7-Zip find in `archive`, extracted by each, is
  // `expected` byte for byte; both test it clean; arj shows `comment`.
  void judge(const std::string& archive, const std::map<std::string, std::string>& expected,
             const std::string& comment, bool unarchiver_reads_it = true) {
    const Result t = run_in({"arj", "t", archive}, root_.path());
    EXPECT_EQ(t.exit_code, 0) << t.out;
    const int files = static_cast<int>(expected.size());
    // Counted below the archive's path: the temporary folder's random
    // name may hold an "OK" of its own.
    const std::size_t path_line = t.out.find('\n', t.out.find("Processing archive:"));
    ASSERT_NE(path_line, std::string::npos) << t.out;
    EXPECT_EQ(count(t.out.substr(path_line), "OK"), files) << t.out;
    EXPECT_NE(t.out.find(" " + std::to_string(files) + " file(s)"), std::string::npos) << t.out;
    const Result v = run_in({"arj", "v", archive}, root_.path());
    EXPECT_NE(v.out.find(comment), std::string::npos) << v.out;
    const Result z = run_in({"7zz", "t", archive}, root_.path());
    EXPECT_EQ(z.exit_code, 0) << z.out << z.err;
    EXPECT_NE(z.out.find("Everything is Ok"), std::string::npos) << z.out;
    EXPECT_EQ(z.out.find("WARNING"), std::string::npos) << z.out;
    for (const std::string reader : {"arj", "7zz"}) {
      SCOPED_TRACE(reader);
      const std::string out = root_ / ("out_" + reader + std::to_string(++extractions_));
      testsupport::make_dirs(out);
      const Result x = reader == "arj" ? run_in({"arj", "x", "-y", archive, out + "/"}, out)
                                       : run_in({"7zz", "x", "-y", "-o" + out, archive}, out);
      EXPECT_EQ(x.exit_code, 0) << x.out << x.err;
      for (const auto& [name, bytes] : expected) {
        ASSERT_TRUE(testsupport::file_exists(out + "/" + name)) << name << x.out;
        EXPECT_EQ(read_file(out + "/" + name), bytes) << name;
      }
    }
    const Result l = run_in({"7zz", "l", "-slt", archive}, root_.path());
    EXPECT_EQ(count(l.out, "\nPath = "), files + 1) << l.out;  // the archive's own line too
    // The Unarchiver, a third reader: it tests every member, shows the
    // comment and extracts each byte for byte. It writes a member's
    // folders into its name ("sub_INNER.TXT"), so members are found by
    // the end of their names.
    if (!unarchiver_reads_it) return;
    const Result lt = run_in({"lsar", "-t", archive}, root_.path());
    EXPECT_EQ(lt.exit_code, 0) << lt.out << lt.err;
    EXPECT_NE(lt.out.find(std::to_string(files) + " passed, 0 failed."), std::string::npos)
        << lt.out;
    if (!comment.empty()) {
      const Result ll = run_in({"lsar", "-L", archive}, root_.path());
      EXPECT_NE(ll.out.find("Archive comment:"), std::string::npos) << ll.out;
      EXPECT_NE(ll.out.find(comment.substr(0, comment.find('\r'))), std::string::npos) << ll.out;
    }
    const std::string out = root_ / ("out_unar" + std::to_string(++extractions_));
    const Result u = run_in({"unar", "-q", "-f", "-D", "-o", out, archive}, root_.path());
    EXPECT_EQ(u.exit_code, 0) << u.out << u.err;
    for (const auto& [name, bytes] : expected) {
      const std::string base = name.substr(name.find_last_of('/') + 1);
      std::string found;
      for (const auto& e : std::filesystem::recursive_directory_iterator(out)) {
        const std::string f = e.path().filename().string();
        if (f.size() >= base.size() && f.compare(f.size() - base.size(), base.size(), base) == 0) {
          found = e.path().string();
        }
      }
      ASSERT_FALSE(found.empty()) << name << u.out;
      EXPECT_EQ(read_file(found), bytes) << name;
    }
  }

  std::map<std::string, std::string> with_ad(std::map<std::string, std::string> m) const {
    m["AD.TXT"] = ad_text;
    return m;
  }

  std::string src_;
  std::map<std::string, std::string> files_;
  std::string console_;
  std::vector<stamper::LogCode> log_;
  int extractions_ = 0;
};

// Archives of every method and kind arj makes, with and without comments
// of every length: stamped by our editor (arj never runs), readable by
// both readers, every member intact.
TEST_F(ArjOnePass, StampsEveryArchiveArjMakesInOnePass) {
  const std::string long_comment = numbers(60).substr(0, 2040);
  const struct {
    const char* what;
    std::vector<std::string> switches;
    std::string old_comment;  // set with arj c -z first; empty: none
    std::map<std::string, std::string> extra;
    // The Unarchiver reads no member with arj's owner headers, not even in
    // the archive arj made (checked below), so it judges the others only.
    bool unarchiver_reads_it = true;
  } cases[] = {
      {"method 0", {"-m0"}, "", {}},
      {"method 1", {"-m1"}, "", {}},
      {"method 2", {"-m2"}, "an old comment\r\n", {}},
      {"method 3", {"-m3"}, long_comment, {}},
      {"method 4", {"-m4"}, "", {}},
      {"DOS mode", {"-2d", "-m1"}, "old\r\n", {}},
      {"owner headers", {"-2o"}, "", {}, false},
      {"a large member", {"-m1"}, "", {{"BIG.BIN", noise(6 << 20, 3)}}},
      {"AD file already a member", {}, "", {{"AD.TXT", "an older advertisement\r\n"}}},
  };
  for_each_row(cases, [&](const auto& c) {
    const std::string name = "TOOLS.ARJ";
    const std::string path = make(name, c.switches, c.extra);
    if (!c.old_comment.empty()) {
      write_file(root_ / "old.txt", c.old_comment);
      ASSERT_EQ(run_in({"arj", "c", path, "-z" + (root_ / "old.txt")}, root_.path()).exit_code, 0);
    }
    const std::string original = read_file(path);
    if (!c.unarchiver_reads_it) {
      EXPECT_NE(run_in({"lsar", "-t", path}, root_.path()).exit_code, 0);
    }

    const stamper::Outcome o = route(name);

    EXPECT_TRUE(runner_.calls.empty()) << runner_.texts()[0];  // neither COPY nor arj ran
    EXPECT_EQ(testsupport::screen_codes, (std::vector<std::string>{"w0", "w1", "l2"}));
    EXPECT_EQ(listed(), std::vector<std::string>{"F:\\TEMP1\\" + name});
    EXPECT_EQ(o.path, "F:\\TEMP1\\" + name);
    EXPECT_EQ(read_file(path), original);  // the CD's file untouched
    std::map<std::string, std::string> expected = files_;
    for (const auto& [file, bytes] : c.extra) expected[file] = bytes;
    judge(f_ + "/TEMP1/" + name, with_ad(expected), "Downloaded from Test BBS\r\n555-0100",
          c.unarchiver_reads_it);
    // Stamping the stamped copy again leaves one AD file and one comment.
    const std::string again = f_ + "/TEMP1/AGAIN.ARJ";
    std::rename((f_ + "/TEMP1/" + name).c_str(), (l_ + "/CDROM/AGAIN.ARJ").c_str());
    route("AGAIN.ARJ");
    EXPECT_TRUE(runner_.calls.empty());
    judge(again, with_ad(expected), "Downloaded from Test BBS\r\n555-0100", c.unarchiver_reads_it);
    EXPECT_EQ(count(run_in({"arj", "v", again}, root_.path()).out, "Downloaded from"), 1);
    std::remove(again.c_str());
    std::remove((l_ + "/CDROM/AGAIN.ARJ").c_str());
  });
}

// The comment is what `arj c -z` makes of the logo text, whatever its
// lines and length; without the AD file only the comment changes.
TEST_F(ArjOnePass, TheCommentIsWhatArjWouldSet) {
  const std::string logos[] = {
      "Downloaded from Test BBS\r\n555-0100\r\n",
      "no final line end",
      "",
      "\x1b[1;33mANSI\x1b[0m \xb0\xb1\xb2\r\n",
      numbers(200),  // past arj's 2043 bytes: whole lines only
      std::string(3000, 'x'),
  };
  run_.cfg.ad = "N";
  for (const std::string& logo : logos) {
    SCOPED_TRACE(logo.substr(0, 20));
    write_file(c_ + "/PCB/LOGO.TXT", logo);
    const std::string path = make("T.ARJ", {});
    const std::string by_arj = root_ / "by_arj.arj";
    write_file(by_arj, read_file(path));
    ASSERT_EQ(run_in({"arj", "c", by_arj, "-z" + (c_ + "/PCB/LOGO.TXT")}, root_.path()).exit_code,
              0);

    route("T.ARJ");

    EXPECT_TRUE(runner_.calls.empty());
    EXPECT_EQ(testsupport::screen_codes, (std::vector<std::string>{"w0", "w1", "l3"}));
    const std::string ours = read_file(f_ + "/TEMP1/T.ARJ");
    const std::string theirs = read_file(by_arj);
    // The same bytes but for the modification time and the header CRC.
    ASSERT_EQ(ours.size(), theirs.size());
    const std::size_t header =
        4 + (static_cast<unsigned char>(ours[2]) | static_cast<unsigned char>(ours[3]) << 8);
    for (std::size_t i = 0; i < ours.size(); ++i) {
      if ((i >= 16 && i < 20) || (i >= header && i < header + 4)) continue;
      ASSERT_EQ(ours[i], theirs[i]) << "at byte " << i;
    }
    judge(f_ + "/TEMP1/T.ARJ", files_, "");
  }
}

// Archives our editor cannot read with certainty go to arj exactly as
// before: COPY, then arj's two command lines.
TEST_F(ArjOnePass, ArchivesItCannotReadGoToArj) {
  const std::string good = read_file(make("GOOD.ARJ", {}));
  auto with_byte = [&](std::size_t at, char value) {
    std::string b = good;
    b[at] = value;
    return b;
  };
  const std::size_t first_member = good.find(std::string("\x60\xEA", 2), 4);
  // A header field changed with the header's CRC made right again, so that
  // only the field's meaning can refuse it.
  auto with_field = [&](std::size_t block, std::size_t field, unsigned value, int bytes) {
    std::string b = good;
    const std::size_t n =
        static_cast<unsigned char>(b[block + 2]) | static_cast<unsigned char>(b[block + 3]) << 8;
    for (int i = 0; i < bytes; ++i) b[block + 4 + field + i] = static_cast<char>(value >> (8 * i));
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(b.data() + block + 4), static_cast<uInt>(n)));
    for (int i = 0; i < 4; ++i) b[block + 4 + n + i] = static_cast<char>(crc >> (8 * i));
    return b;
  };
  // The main header with another archive name (its CRC made right): a
  // name of 2540 bytes leaves the header readable (2576 of arj's 2600
  // bytes) but leaves no room for the logo text as the comment.
  auto with_archive_name = [&](const std::string& name) {
    const std::size_t n = static_cast<unsigned char>(good[2]) | static_cast<unsigned char>(good[3])
                                                                    << 8;
    const std::size_t fixed = static_cast<unsigned char>(good[4]);
    const std::string basic = good.substr(4, fixed) + name + std::string(2, '\0');
    std::string b = "\x60\xEA";
    b.push_back(static_cast<char>(basic.size() & 0xFF));
    b.push_back(static_cast<char>(basic.size() >> 8));
    b += basic;
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(basic.data()), static_cast<uInt>(basic.size())));
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(crc >> (8 * i)));
    return b + good.substr(4 + n + 4);
  };
  const std::string chapters = [&] {
    const std::string path = root_ / "CH.ARJ";
    EXPECT_EQ(run_in({"arj", "ac", "-y", path, "README.TXT"}, src_).exit_code, 0);
    return read_file(path);
  }();
  const struct {
    const char* what;
    std::string bytes;  // empty: made with `switches`
    std::vector<std::string> switches;
  } cases[] = {
      {"password", "", {"-gsecret"}},
      {"ARJ-PROTECT data", "", {"-hk"}},
      {"trailing bytes", good + "tail", {}},
      {"main header CRC", with_byte(10, static_cast<char>(good[10] ^ 1)), {}},
      {"member header CRC",
       with_byte(first_member + 12, static_cast<char>(good[first_member + 12] ^ 1)),
       {}},
      {"volume flag", with_byte(8, static_cast<char>(good[8] | 0x04)), {}},
      {"cut short", good.substr(0, good.size() - 100), {}},
      {"not an ARJ", std::string(3000, 'x'), {}},
      {"self-extracting", "", {"-je"}},
      {"chapters", chapters, {}},
      {"member needs version 12", with_field(first_member, 2, 12, 1), {}},
      {"member method 5", with_field(first_member, 5, 5, 1), {}},
      {"member file type 7", with_field(first_member, 6, 7, 1), {}},
      {"member continued from a volume", with_field(first_member, 4, 0x08, 1), {}},
      {"member garbled", with_field(first_member, 4, 0x01, 1), {}},
      {"main header secured", with_field(0, 4, 0x40, 1), {}},
      {"main header security envelope", with_field(0, 20, 1000, 4), {}},
      {"main header file type 0", with_field(0, 6, 0, 1), {}},
      {"main header of 29 bytes", with_field(0, 0, 29, 1), {}},
      {"main header with no room for the comment", with_archive_name(std::string(2540, 'N')), {}},
  };
  for_each_row(cases, [&](const auto& c) {
    if (c.bytes.empty()) {
      make("ODD.ARJ", c.switches);
    } else {
      write_file(l_ + "/CDROM/ODD.ARJ", c.bytes);
    }
    route("ODD.ARJ");
    // arj's route; whether arj then takes the archive is arj's affair.
    const std::vector<std::string> texts = runner_.texts();
    ASSERT_GE(texts.size(), 2u) << console_;
    EXPECT_EQ(texts[0], "Copy L:\\CDROM\\ODD.ARJ F:\\TEMP1 >nul");
    EXPECT_EQ(texts[1], "arj c F:\\TEMP1\\ODD.ARJ -zC:\\PCB\\LOGO.TXT >nul");
  });
}

// PINWEX_ARCHIVERS=programs (or COMSPEC) has arj do every archive; what
// the caller, the screen and the list see is the same either way. With
// copy any format on, the list's copy into TEMP is our editor's stamped
// archive (no COPY runs, nothing is written twice); with arj, the list's
// COPY runs, then arj.
TEST_F(ArjOnePass, TheSysopsSwitchAndTheSameTextsEitherWay) {
  for (const char* copy_all : {"N", "Y"}) {
    for (const char* ad : {"Y", "N"}) {
      SCOPED_TRACE(std::string("copy all ") + copy_all + ", AD " + ad);
      run_.cfg.cc = copy_all;
      run_.cfg.ad = ad;
      run_.opts = stamper::interpret(run_.cfg);
      make("SAME.ARJ", {});
      auto pass = [&] {
        if (*copy_all == 'Y') {
          // The list's part: it copies the file, then routes the copy.
          std::remove((f_ + "/TEMP1/SAME.ARJ").c_str());
          std::remove((home_ + "/pinwex.lst").c_str());
          testsupport::screen_codes.clear();
          runner_.calls.clear();
          const stamper::ListedFile file = entry("L:\\CDROM\\SAME.ARJ");
          testing::internal::CaptureStdout();
          log_ = report(stamper::single(run_, file, progress())).log;
          console_ = testing::internal::GetCapturedStdout();
        } else {
          log_ = route("SAME.ARJ").log;
        }
        return std::make_tuple(testsupport::screen_codes, listed(), console_, runner_.texts(),
                               log_);
      };
      dos::run_archivers_as_programs(true);
      const auto [p_screen, p_listed, p_console, p_calls, p_log] = pass();
      dos::run_archivers_as_programs(false);
      const auto [screen, list, console, calls, log] = pass();
      EXPECT_EQ(screen, p_screen);
      EXPECT_EQ(list, p_listed);
      EXPECT_EQ(console, p_console);
      EXPECT_EQ(log, p_log);  // the caller log's entries
      EXPECT_EQ(calls, std::vector<std::string>{});
      ASSERT_EQ(p_calls.size(), 1u + (*ad == 'Y' ? 2u : 1u));
      EXPECT_EQ(p_calls[0], "Copy L:\\CDROM\\SAME.ARJ F:\\TEMP1 >nul");
      judge(f_ + "/TEMP1/SAME.ARJ", *ad == 'Y' ? with_ad(files_) : files_,
            "Downloaded from Test BBS");
    }
  }
}

// With copy any format on, an ARJ our editor cannot read is copied by the
// list's COPY and handed to arj, as before; one it reads but whose TEMP
// copy someone changed after the list copied it is stamped again, never
// sent as stamped unless it is.
TEST_F(ArjOnePass, TheListsCopyIsStampedOnlyWhenOurEditorTakesTheFile) {
  run_.cfg.cc = "Y";
  run_.opts = stamper::interpret(run_.cfg);
  make("PASS.ARJ", {"-gsecret"});
  const stamper::ListedFile pass = entry("L:\\CDROM\\PASS.ARJ");
  testing::internal::CaptureStdout();
  report(stamper::single(run_, pass, progress()));
  testing::internal::GetCapturedStdout();
  const std::vector<std::string> texts = runner_.texts();
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[0], "Copy L:\\CDROM\\PASS.ARJ F:\\TEMP1 >nul");
  EXPECT_EQ(texts[1], "arj c F:\\TEMP1\\PASS.ARJ -zC:\\PCB\\LOGO.TXT >nul");

  // The route that finds the list's copy not (or no longer) stamped
  // stamps it itself.
  const struct {
    const char* what;
    std::string logo_before;  // the logo text the copy was stamped with
    std::string ad_before;    // the AD file it holds last; empty: none
  } cases[] = {
      {"copied unstamped", "", ""},
      {"stamped with another logo text", "Downloaded from Another BBS\r\n", ""},
      {"our logo text but an older AD file", logo_text, "an older advertisement\r\n"},
  };
  for_each_row(cases, [&](const auto& c) {
    make("LATE.ARJ", {});
    write_file(f_ + "/TEMP1/LATE.ARJ", read_file(l_ + "/CDROM/LATE.ARJ"));
    if (!c.logo_before.empty()) {
      write_file(root_ / "before.txt", c.logo_before);
      ASSERT_EQ(
          run_in({"arj", "c", f_ + "/TEMP1/LATE.ARJ", "-z" + (root_ / "before.txt")}, root_.path())
              .exit_code,
          0);
    }
    if (!c.ad_before.empty()) {
      write_file(root_ / "AD.TXT", c.ad_before);
      ASSERT_EQ(run_in({"arj", "a", "-e", f_ + "/TEMP1/LATE.ARJ", root_ / "AD.TXT"}, root_.path())
                    .exit_code,
                0);
    }
    runner_.calls.clear();
    const stamper::ListedFile late = entry("L:\\CDROM\\LATE.ARJ");
    testing::internal::CaptureStdout();
    report(stamper::checkext(run_, late, progress()));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(runner_.calls.empty());
    judge(f_ + "/TEMP1/LATE.ARJ", with_ad(files_), "Downloaded from Test BBS");
    EXPECT_EQ(count(run_in({"arj", "v", f_ + "/TEMP1/LATE.ARJ"}, root_.path()).out, "BBS"), 1);
  });
}

}  // namespace
