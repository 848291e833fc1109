// GIF stamping by fgif called directly: pictures made at test time by
// ImageMagick and gifsicle, stamped, then read back by gifsicle and decoded
// by ImageMagick; and the failures that send a picture unchanged.
#include "stamper/gif_comment.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

#include "stamper/caller_log.hpp"
#include "stamper/gif_blocks.hpp"
#include "tests/stamper/gif_pictures.hpp"
#include "tests/stamper/gif_test_bytes.hpp"
#include "tests/support/node.hpp"
#include "tests/support/table.hpp"

namespace {

using testsupport::for_each_row;
using namespace testsupport;
using namespace giftest;

// For each generated picture, gifsicle must read it cleanly both before and after stamping. The
// image count must stay the same, our text must appear exactly once, no other BBS comment may
// remain, ImageMagick must decode the same pixels, and the version must read GIF89a.
TEST_F(GifPictures, StampedPicturesKeepTheirFramesAndPixelsAndGainOneComment) {
  DirectStamp direct;
  for (const auto& name : pictures->names) {
    SCOPED_TRACE(name);
    const std::string original = pictures->path(name);
    const Info before = gif_info(original);
    ASSERT_EQ(before.exit_code, 0) << before.err;
    ASSERT_TRUE(before.err.empty()) << before.err;
    // Stamping rewrites the TEMP1 copy in place, which leaves the original file available for
    // comparison.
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
  // Every picture was stamped twice, so each TEMP path appears twice, each line ending in CRLF.
  for (const auto& name : pictures->names) {
    expected += direct.temp(name) + "\r\n" + direct.temp(name) + "\r\n";
  }
  EXPECT_EQ(direct.list(), expected);
}

// ANIM.GIF and XMP.GIF are under 10001 bytes, so the extension scan starts at 0 and stops at the
// application block after the colour table. The plan must then move the cut past that scan point.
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
  // BIGANIM.GIF only has its size checked here: it must be large enough for the extension scan to
  // start past 0.
  EXPECT_GT(pictures->bytes("BIGANIM.GIF").size(), 10001u);
}

// Each row's expected output is the input up to its trailer, followed by the comment file and a
// new trailer. Any 1A padding is dropped, and a GIF87a picture also gets GIF89a as its first six
// bytes.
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

// Without a TEMP copy, the message names the path, nothing is listed, and the cause carries
// ENOENT.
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
  // The picture is GIF87a, so any rewrite would show up as a raised version.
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
    // The log is emptied for each row so that it holds only that row's single record.
    write_file(log, "");
    write_file(direct.temp("A.GIF"), pic);
    c.spoil(direct.path("GIFCOM.EXT"));
    EXPECT_EQ(direct.stamp("A.GIF"), "Cannot open GIFCOM.EXT..Bypassing\n");  // no screen
    EXPECT_EQ(read_file(direct.temp("A.GIF")), pic);
    // A bypassed picture is still listed, so each row adds one line.
    listed += direct.temp("A.GIF") + "\r\n";
    EXPECT_EQ(direct.list(), listed);
    EXPECT_EQ(direct.outcome.word, stamper::word_gif_unusable);
    EXPECT_EQ(direct.outcome.label, stamper::label_moved);
    EXPECT_EQ(read_file(log), stamper::caller_record(stamper::LogCode::opening_gif_comment, 0, 0));
    EXPECT_TRUE(direct.outcome.cause);
    EXPECT_EQ(direct.outcome.cause.subject, direct.path("GIFCOM.EXT"));
    // This also removes the folder the second row put in place of the file.
    std::filesystem::remove_all(direct.path("GIFCOM.EXT"));
  });
}

// Each unusable input goes out byte for byte and is still listed. The message names the picture,
// or names the comment file when that is at fault.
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
    // The comment file is rewritten for every row because the last row replaces it with plain
    // text.
    write_file(direct.path("GIFCOM.EXT"), c.gifcom);
    write_file(direct.temp("X.GIF"), c.picture);
    EXPECT_EQ(direct.stamp("X.GIF"), c.message);
    EXPECT_EQ(read_file(direct.temp("X.GIF")), c.picture);
    listed += direct.temp("X.GIF") + "\r\n";
    EXPECT_EQ(direct.list(), listed);
  });
}

// An empty comment file counts as zero extension blocks, so the cut still runs. The old comment,
// the trailer and the padding are removed, and only a new trailer follows the image.
TEST(GifFailures, AnEmptyCommentFileLeavesTheCutAndATrailer) {
  DirectStamp direct;
  write_file(direct.path("GIFCOM.EXT"), "");
  const std::string body = giftest::header() + giftest::image("\x55\x55");
  write_file(direct.temp("E.GIF"), body + giftest::comment("old") + ";" + "\x1a\x1a");
  direct.stamp("E.GIF");
  EXPECT_EQ(read_file(direct.temp("E.GIF")), body + ";");
}

}  // namespace
