// The byte-pattern scans, the block walk and the cut-point choice, on
// hand-built pictures whose offsets the cases spell out.
#include "stamper/gif_blocks.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/stamper/gif_test_bytes.hpp"
#include "tests/support/table.hpp"

namespace {

using testsupport::for_each_row;
using namespace giftest;
using stamper::ByteWindow;
using stamper::gif::Shape;

// Wraps a string in a ByteWindow whose reader copies straight from it and reports every request as
// fully read. The lambda holds the string by reference, so the string must outlive the window. The
// capacity sets how many bytes the window holds at once.
ByteWindow window_on(const std::string& bytes, std::size_t capacity) {
  return ByteWindow(
      static_cast<std::int64_t>(bytes.size()),
      [&bytes](std::int64_t offset, std::uint8_t* buf, std::size_t n) {
        // This relies on the window asking only for offsets and counts inside the size it was
        // given; nothing here clips a read at the end of the string.
        std::memcpy(buf, bytes.data() + offset, n);
        return static_cast<long>(n);
      },
      capacity);
}

// Window sizes that put window edges inside every pattern and block.
const std::size_t capacities[] = {1, 2, 5, 64 * 1024};

// Each row feeds both scans: a byte string, the offset to scan from, and what each scan is
// expected to return.
struct ScanCase {
  const char* name;
  std::string bytes;
  std::int64_t from;
  std::optional<std::int64_t> extension;  // past the label
  std::int64_t padding;                   // past the pad byte; size + 1 for none
};

// A few rows traced. For 00 21 FE from 0, the extension scan gives 3, just past the label; with no
// padding the padding scan gives the size plus one, 3 + 1 = 4. In 00 21 00 21 FE the second zero
// is the mismatching third byte and is not tried again, so nothing is found. In 00 3B 00 00 3B 1A
// 1A the matches end at 3 and 6, and the later one, 6, is returned.
TEST(GifScans, StepThroughPatternsAsTheOldScansDid) {
  const std::string s = std::string("\x00\x21\xFE", 3);
  const ScanCase cases[] = {
      {"comment", s, 0, 3, 4},
      {"application", std::string("\x00\x21\xFF", 3), 0, 3, 4},
      {"graphic control never matches", std::string("\x00\x21\xF9", 3), 0, {}, 4},
      {"plain text never matches", std::string("\x00\x21\x01", 3), 0, {}, 4},
      {"zero before the zero is looked at again", std::string("\x00\x00\x21\xFE", 4), 0, 4, 5},
      {"no step back after a third byte", std::string("\x00\x21\x00\x21\xFE", 5), 0, {}, 6},
      {"cut short by the end", std::string("\x55\x00\x21", 3), 0, {}, 4},
      {"zero before the start is not seen", std::string("\x00\x21\xFE", 3), 1, {}, 4},
      {"padding 00", std::string("\x00\x3B\x00", 3), 0, {}, 3},
      {"padding 1A", std::string("\x00\x3B\x1A", 3), 0, {}, 3},
      {"trailer at the very end is no padding", std::string("\x55\x00\x3B", 3), 0, {}, 4},
      {"the last padding match decides", std::string("\x00\x3B\x00\x00\x3B\x1A\x1A", 7), 0, {}, 6},
      {"padding behind a third byte is skipped", std::string("\x00\x3B\x00\x3B\x1A", 5), 0, {}, 3},
      {"zero then zero then 3B", std::string("\x00\x00\x3B\x00", 4), 0, {}, 4},
  };
  // Every row runs at every capacity. With capacity 1 each byte comes from its own refill, so
  // every pattern straddles a window edge.
  for_each_row(cases, [&](const auto& c) {
    for (std::size_t cap : capacities) {
      SCOPED_TRACE(std::string(c.name) + ", window " + std::to_string(cap));
      auto w = window_on(c.bytes, cap);
      // Both scans read through the same window, so each must give its result whatever the other
      // left loaded.
      EXPECT_EQ(stamper::gif::extension_scan(w, c.from), c.extension);
      EXPECT_EQ(stamper::gif::padding_scan(w, c.from), c.padding);
    }
  });
}

// The extension scan starts at 0 for sizes up to 10001 and near three quarters above that: 10002
// gives 7500 and 20001 gives 15000. The padding scan starts 1500 bytes before the end, so 5000
// gives 3500, and it is held at 0 for 1500 and below.
TEST(GifScans, ScanStartsFollowTheFileSize) {
  using stamper::gif::extension_scan_start;
  using stamper::gif::padding_scan_start;
  EXPECT_EQ(extension_scan_start(10001), 0);
  EXPECT_EQ(extension_scan_start(10002), 7500);
  EXPECT_EQ(extension_scan_start(20001), 15000);
  EXPECT_EQ(padding_scan_start(1499), 0);
  EXPECT_EQ(padding_scan_start(1500), 0);
  EXPECT_EQ(padding_scan_start(5000), 3500);
}

// The expected result of plan_cut for one picture: where the scan point was found and by which
// scan, what the block walk saw, and the final cut.
struct PlanCase {
  const char* name;
  std::string bytes;
  std::int64_t k;     // the scans' cut point
  bool by_extension;  // found by the extension scan
  Shape shape;
  std::int64_t images;
  std::int64_t cut;
  bool kept;  // the scans' cut point is kept
};

std::vector<PlanCase> plan_cases() {
  std::vector<PlanCase> v;
  const std::string h87 = header("GIF87a");
  const std::string h89 = header();  // 13 bytes, no colour table

  // Cases whose result is the scans' own.
  {
    // A 13-byte header, a 4986-byte image and the trailer make 5000 bytes. The trailer sits at
    // 4999, and the image's closing zero stands just before it.
    const std::string p = h87 + image_of_length(5000 - 13 - 1) + trailer;
    v.push_back(
        {"5000 bytes ending 00 3B: the last byte", p, 4999, false, Shape::complete, 1, 4999, true});
    // With padding after the trailer the cut stays at 4999, so the padding is removed along with
    // the trailer.
    v.push_back({"1A padding: the old trailer", p + "\x1a\x1a\x1a", 4999, false, Shape::complete, 1,
                 4999, true});
    v.push_back({"00 padding: the old trailer", p + std::string(3, '\0'), 4999, false,
                 Shape::complete, 1, 4999, true});
  }
  {
    const std::string body = h89 + image_of_length(20000);
    // The comment starts at 13 + 20000 = 20013, inside the last quarter, where the extension scan
    // looks.
    const std::string p = body + comment("Other BBS") + trailer;
    v.push_back(
        {"old comment in the last quarter", p, 20013, true, Shape::complete, 1, 20013, true});
  }
  {
    // The comment at 13 lies before the extension scan's start. k therefore falls to the trailer,
    // and the comment is kept.
    const std::string p = h89 + comment("Early") + image_of_length(20000) + trailer;
    const auto t = static_cast<std::int64_t>(p.size()) - 1;
    v.push_back({"comment before three quarters stays", p, t, false, Shape::complete, 1, t, true});
  }
  {
    // 20001 bytes: h is 15000, where this comment's 21 stands.
    const std::string p =
        h89 + image_of_length(14987) + comment("x") + image_of_length(4995) + trailer;
    // The sizes add up to 13 + 14987 + 5 + 4995 + 1 = 20001. The comment's 21 is the first byte
    // scanned, and the zero before it lies outside the scan, so the padding scan supplies the
    // trailer at 20000.
    v.push_back({"21 at h is not found", p, 20000, false, Shape::complete, 2, 20000, true});
  }
  {
    // Under 1500 bytes the padding scan starts at the first byte.
    const std::string body = h89 + image(std::string(600, '\x55'));
    // t is the body's size, which makes it the offset of the ';' appended after the body; one 1A
    // byte follows the ';'.
    const auto t = static_cast<std::int64_t>(body.size());
    v.push_back({"small picture with 1A padding: the old trailer", body + ";\x1a", t, false,
                 Shape::complete, 1, t, true});
  }
  {
    std::string p = h89 + image("\x55\x55");
    const auto first = static_cast<std::int64_t>(p.size());
    // Sixty comments follow the image. The extension scan answers with the first of them, and a
    // cut there removes all sixty.
    for (int i = 0; i < 60; ++i) p += comment("c" + std::to_string(i));
    p += trailer;
    v.push_back(
        {"more than 50 matches: the first", p, first, true, Shape::complete, 1, first, true});
  }
  {
    const std::string p = h89 + image("\x55\x55") + comment("ours") + trailer;
    // A 15-byte image after the 13-byte header puts the stamp's own comment at 28, so stamping
    // again cuts at that comment.
    const std::int64_t at = 13 + 15;
    v.push_back({"a stamped picture: its comment", p, at, true, Shape::complete, 1, at, true});
  }

  // Cases the structure changes.
  {
    // The colour table's last byte is zero: 00 21 FF at its end.
    const std::string p =
        header("GIF89a", 1) + netscape() + gce() + image("\x55") + gce() + image("\x55") + trailer;
    // Size bits 1 give a 12-byte global table at offsets 13 to 24. Its zero last byte and the
    // application block after it form 00 21 FF, with the 21 at 25. Two images follow, so the cut
    // moves to the trailer.
    const auto t = static_cast<std::int64_t>(p.size()) - 1;
    v.push_back({"NETSCAPE2.0 in a small animation", p, 25, true, Shape::complete, 2, t, false});
  }
  {
    // The data 55 00 21 FE 55 starts at 25, which puts the 21 at 27. The walk skips the whole
    // sub-block by its length byte and cuts at the trailer instead.
    const std::string p = h89 + image(std::string("\x55\x00\x21\xFE\x55", 5)) + trailer;
    const auto t = static_cast<std::int64_t>(p.size()) - 1;
    // Descriptor 11 bytes at 13, length byte at 24, data from 25.
    v.push_back({"00 21 FE inside image data", p, 27, true, Shape::complete, 1, t, false});
  }
  {
    // The picture is under 1500 bytes, so the padding scan reads from 0 and meets 00 3B 00 inside
    // the data, with the 3B at 27.
    const std::string p = h89 + image(std::string("\x55\x00\x3B\x00\x55", 5)) + trailer;
    const auto t = static_cast<std::int64_t>(p.size()) - 1;
    v.push_back({"00 3B 00 inside image data (scanned from 0)", p, 27, false, Shape::complete, 1, t,
                 false});
  }
  {
    const std::string p = h89 + image_of_length(3000);
    const auto s = static_cast<std::int64_t>(p.size());
    // Without a trailer the walk reports unterminated, and the cut at the file's size removes
    // nothing.
    v.push_back({"no trailer: nothing removed", p, s - 1, false, Shape::unterminated, 1, s, false});
  }
  {
    const std::string p = h89 + image("\x55") + trailer + "\r\n";
    const auto s = static_cast<std::int64_t>(p.size());
    // k is the last byte, the newline. The walk ends at the trailer three bytes earlier, so the
    // cut removes the trailer and both bytes after it.
    v.push_back(
        {"other bytes after the trailer go", p, s - 1, false, Shape::complete, 1, s - 3, false});
  }
  {
    const std::string xmp = ext(0xFF, "XMP DataXMP<x:xmpmeta/>");
    const std::string p = h89 + xmp + image("\x55") + comment("old") + trailer;
    // The XMP block right after the 13-byte header is found at 13. An image follows it, so the cut
    // moves to where the comment after the image begins.
    const auto old_at = static_cast<std::int64_t>((h89 + xmp + image("\x55")).size());
    v.push_back({"XMP before the image, old comment at the end", p, 13, true, Shape::complete, 1,
                 old_at, false});
  }
  {
    const std::string p = h89 + image("\x55") + comment("a") + gce() + netscape() + trailer;
    // The cut lands on k, 27, yet kept is expected false. So kept_scan_point records more than
    // whether the two offsets are equal.
    const std::int64_t at = 13 + 14;  // header, one-byte image
    v.push_back({"comment, control, application after the last image", p, at, true, Shape::complete,
                 1, at, false});
  }
  {
    // A plain text extension, label 01 with 12 data bytes, follows comment a. The cut is expected
    // right after it, so only comment b is removed and comment a stays.
    const std::string before =
        h89 + image("\x55") + comment("a") + ext(0x01, std::string(12, '\x01')) + "";
    const std::string p = before + comment("b") + trailer;
    v.push_back({"plain text keeps what stands before it", p, 13 + 14, true, Shape::complete, 1,
                 static_cast<std::int64_t>(before.size()), false});
  }
  {
    // 20001 bytes, the comment's zero at h: found, but an image follows.
    const std::string p =
        h89 + image_of_length(14988) + comment("x") + image_of_length(4994) + trailer;
    // The same layout shifted by one byte puts the comment at 15001 and its preceding zero at
    // 15000, the scan's start, so the comment is found. The second image after it moves the cut to
    // the trailer at 20000.
    v.push_back(
        {"zero at h: found, image after it", p, 15001, true, Shape::complete, 2, 20000, false});
  }
  {
    // No image at all: a stamp's comment follows the colour table's last
    // byte, where no scan finds it; the cut still removes it.
    std::string h = header("GIF89a", 0);  // 6-byte colour table
    // With a nonzero last table byte, no zero stands before the comment's 21 FE. The extension
    // scan then finds nothing, and k is the trailer.
    h.back() = '\xff';
    const std::string p = h + comment("ours") + trailer;
    const auto t = static_cast<std::int64_t>(p.size()) - 1;
    const auto at = static_cast<std::int64_t>(h.size());
    v.push_back({"stamped picture without an image", p, t, false, Shape::complete, 0, at, false});
  }
  return v;
}

// Every case runs at every capacity. The callback only records whether the padding scan ran, which
// must happen exactly when the extension scan found nothing. The ASSERT stops a row at an unusable
// walk before its cut is compared.
TEST(GifPlan, KeepsTheScanPointOnlyWhereNothingButTailIsRemoved) {
  for (const auto& c : plan_cases()) {
    for (std::size_t cap : capacities) {
      SCOPED_TRACE(std::string(c.name) + ", window " + std::to_string(cap));
      auto w = window_on(c.bytes, cap);
      bool padding_ran = false;
      const auto plan = stamper::gif::plan_cut(w, [&] { padding_ran = true; });
      EXPECT_EQ(plan.scan.k, c.k);
      EXPECT_EQ(plan.scan.by_extension, c.by_extension);
      EXPECT_EQ(padding_ran, !c.by_extension);
      EXPECT_EQ(plan.walk.shape, c.shape);
      EXPECT_EQ(plan.walk.images, c.images);
      ASSERT_TRUE(stamper::gif::usable(plan.walk));
      EXPECT_EQ(plan.cut.at, c.cut);
      EXPECT_EQ(plan.cut.kept_scan_point, c.kept);
    }
  }
}

// The rows cover each place a walk can stop short, all read through a 3-byte window. The 16-byte
// row ends 3 bytes into the 6-byte colour table, and the 6-byte comment prefix lacks its 00
// terminator. A stray 00 between blocks counts as a bad block, not as a terminator.
TEST(GifWalk, FilesThatAreNotWholePicturesAreNotUsable) {
  const std::string h = header("GIF89a", 0);  // 6-byte colour table
  const std::string img = image("\x55\x55\x55");
  struct Case {
    const char* name;
    std::string bytes;
    Shape shape;
  } cases[] = {
      {"empty", "", Shape::not_gif},
      {"PNG", "\x89PNG\r\n\x1a\n0000000000000", Shape::not_gif},
      {"other version", "GIF88a" + h.substr(6) + trailer, Shape::not_gif},
      {"plain text", "Hello, this is no picture at all.\r\n", Shape::not_gif},
      {"header cut short", "GIF8", Shape::truncated},
      {"screen descriptor cut short", h.substr(0, 9), Shape::truncated},
      {"colour table cut short", h.substr(0, 16), Shape::truncated},
      {"extension label missing", h + "\x21", Shape::truncated},
      {"extension without terminator", h + comment("abc").substr(0, 6), Shape::truncated},
      {"image descriptor cut short", h + img.substr(0, 7), Shape::truncated},
      {"image data cut short", h + img.substr(0, img.size() - 2), Shape::truncated},
      {"image without code size", h + img.substr(0, 10), Shape::truncated},
      {"stray byte between blocks", h + img + "\x99" + trailer, Shape::bad_block},
      {"stray zero between blocks", h + img + std::string(1, '\0') + trailer, Shape::bad_block},
  };
  for_each_row(cases, [&](const auto& c) {
    auto w = window_on(c.bytes, 3);
    const auto plan = stamper::gif::plan_cut(w);
    EXPECT_EQ(plan.walk.shape, c.shape);
    EXPECT_FALSE(stamper::gif::usable(plan.walk));
  });
}

TEST(GifWalk, ColourTablesAndSubBlocksAreSkippedByTheirLengths) {
  // A local colour table of 8 entries full of 21 FE and 3B bytes, and data
  // sub-blocks of the longest length: a walk that misreads any length
  // lands on them.
  std::string img("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x82", 10);
  for (int i = 0; i < 8; ++i) img += std::string("\x21\xFE\x3B", 3);
  img += '\x02';
  img += sub_blocks(std::string(600, '\x3B'));
  // Size bits 7 give a 768-byte global table, and the 7-byte window puts its edges all through the
  // picture.
  const std::string p = header("GIF89a", 7) + img + comment("end") + trailer;
  auto w = window_on(p, 7);
  const auto walk = stamper::gif::walk_blocks(w, 0);
  EXPECT_EQ(walk.shape, Shape::complete);
  EXPECT_EQ(walk.images, 1);
  // end is the trailer's offset, and tail_start is where the final comment begins.
  EXPECT_EQ(walk.end, static_cast<std::int64_t>(p.size()) - 1);
  EXPECT_EQ(walk.tail_start, static_cast<std::int64_t>(p.size() - comment("end").size() - 1));
}

TEST(GifWalk, AFailedReadIsNotTakenForTheEnd) {
  const std::string p = header() + image_of_length(4000) + trailer;
  ByteWindow w(
      static_cast<std::int64_t>(p.size()),
      [&p](std::int64_t offset, std::uint8_t* buf, std::size_t n) -> long {
        // Every read past offset 2000 fails with -1. The walk must report unreadable rather than
        // take the failure for the end of the file.
        if (offset > 2000) return -1;
        std::memcpy(buf, p.data() + offset, n);
        return static_cast<long>(n);
      },
      256);
  const auto plan = stamper::gif::plan_cut(w);
  EXPECT_EQ(plan.walk.shape, Shape::unreadable);
  EXPECT_FALSE(stamper::gif::usable(plan.walk));
}

// GIF87 is one byte short and xxxx7a has the wrong signature; only a whole GIF87a header calls for
// raising the version.
TEST(GifVersion, OnlyGif87aIsRaised) {
  const struct {
    std::string bytes;
    bool raise;
  } cases[] = {
      {header("GIF87a"), true}, {header("GIF89a"), false}, {"xxxx7a", false}, {"GIF87", false}};
  for_each_row(cases, [&](const auto& c) {
    SCOPED_TRACE(c.bytes);
    auto w = window_on(c.bytes, 2);
    EXPECT_EQ(stamper::gif::needs_version_raise(w), c.raise);
  });
}

// A comment file must consist of zero or more whole extension blocks. The empty file passes, while
// bare text, a block missing its 00 terminator, blocks followed by a trailer, an image and a lone
// 21 all fail.
TEST(GifCommentFile, MustHoldWholeExtensionBlocks) {
  const struct {
    const char* name;
    std::string bytes;
    bool ok;
  } cases[] = {
      {"empty", "", true},
      {"one comment", comment("Downloaded from Test BBS"), true},
      {"comment and application", comment("a") + netscape(), true},
      {"long comment", comment(std::string(1000, 'x')), true},
      {"plain text file", "Downloaded from Test BBS\r\n", false},
      {"comment without terminator", comment("abc").substr(0, 5), false},
      {"comment with a trailer", comment("abc") + trailer, false},
      {"an image", image("\x55"), false},
      {"introducer alone", "\x21", false},
  };
  for_each_row(cases,
               [&](const auto& c) { EXPECT_EQ(stamper::gif::is_extension_blocks(c.bytes), c.ok); });
}

}  // namespace
