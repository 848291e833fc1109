// lrzsz's verbose report read into per-file outcomes, and the outcomes
// matched to the files one run offered. The transcripts are lrzsz 0.12's
// own words (sz -vv, sb -vv -k, sx -vv, rz -vv), fed in every split.
#include "compat/dsz/lrzsz_report.hpp"

#include <gtest/gtest.h>

#include "compat/dsz/outcome.hpp"
#include "tests/support/table.hpp"

namespace {

using dsz::FileState;
using testsupport::for_each_row;

// Two files sent whole by ZMODEM, and a third lrzsz could not open.
const std::string zmodem_batch =
    "Sending: A.BIN\n"
    "\rBytes Sent:   1024/  30000   BPS:40071    ETA 00:00  "
    "\rBytes Sent:  29696/  30000   BPS:1148069  ETA 00:00  "
    "\rBytes Sent:  30000   BPS:1141286                         \n"
    "Sending: B.TXT\n"
    "\rBytes Sent:      0/   5000   BPS:0        ETA 00:00  "
    "\rRetry 0: Got ZRPOS\n"
    "\rBytes Sent:   5000   BPS:25389249                        \n"
    "sz: cannot open /x/NOPE: No such file or directory\n"
    "\r\nTransfer incomplete\n";

// Feeds the text in chunks of `piece` bytes, the last one shorter (10 bytes with piece 3 go in as
// 3, 3, 3, 1), and calls finish() once after the last chunk, so a report that ends without a
// newline is still closed.
dsz::ReportReader read_in_pieces(const std::string& text, std::size_t piece) {
  dsz::ReportReader r;
  for (std::size_t i = 0; i < text.size(); i += piece) r.feed(text.substr(i, piece));
  r.finish();
  return r;
}

// Splits of 1, 3 and 17 bytes cut lines and "\r" progress records in the middle, and 4096 hands
// over the whole transcript at once, so every split must give the same outcome and the reader must
// carry partial lines between feed() calls.
TEST(LrzszReport, ZmodemBatchInAnySplit) {
  for (std::size_t piece : {1u, 3u, 17u, 4096u}) {
    const dsz::ReportReader r = read_in_pieces(zmodem_batch, piece);
    // The "cannot open" line lands in not_opened() rather than files(); bytes and bps come from
    // the closing line without "/total", and B.TXT's one "Retry" line counts as one retry.
    ASSERT_EQ(r.files().size(), 2u) << piece;
    EXPECT_EQ(r.files()[0].name, "A.BIN");
    EXPECT_TRUE(r.files()[0].complete);
    EXPECT_EQ(r.files()[0].bytes, 30000);
    EXPECT_EQ(r.files()[0].bps, 1141286);
    EXPECT_EQ(r.files()[1].retries, 1);
    EXPECT_EQ(r.files()[1].bytes, 5000);
    ASSERT_EQ(r.not_opened().size(), 1u);
    EXPECT_EQ(r.not_opened()[0], "/x/NOPE");
    EXPECT_FALSE(r.said_complete());
  }
}

// Each case checks per-file names and completeness together with three run-level flags, which can
// disagree with each other.
TEST(LrzszReport, OtherProtocolsAndEndings) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> names;
    std::vector<bool> complete;
    bool carrier_lost, cancelled, said_complete;
  };
  const Case cases[] = {
      {"YMODEM batch: whole blocks; the empty name ends the batch",
       "Sending: A.BIN\n\rYmodem sectors/kbytes sent:   0/ 0k\rBytes Sent:  30720   BPS:14838  \n"
       "Sending: \n\r\nTransfer complete\n",
       {"A.BIN"},
       {true},
       false,
       false,
       true},
      {"XMODEM send",
       "Sending /n/F/TEMP2/DATA.BIN, 39 blocks: Give your local XMODEM receive command now.\r\n"
       "\rXmodem sectors/kbytes sent:   0/ 0k\rBytes Sent:   5120   BPS:4961     \n\r\nTransfer "
       "complete\n",
       {"/n/F/TEMP2/DATA.BIN"},
       {true},
       false,
       false,
       true},
      {"cancelled in the second file",
       "Sending: A\n\rBytes Sent:    100   BPS:9  \nSending: B\n\rBytes Sent:   1024/  90000   "
       "BPS:4 ETA 00:09  \rsz: got ZCAN - receiver canceled\r\nTransfer incomplete\n",
       {"A", "B"},
       {true, false},
       false,
       true,
       false},
      {"carrier lost",
       "Sending: A\n\rBytes Sent:   1024/  90000   BPS:4 ETA 00:09\nCarrier Lost\n",
       {"A"},
       {false},
       true,
       false,
       false},
      {"receive: complete only without ETA and with the whole size",
       "rz waiting to receive.\r   \rReceiving: A.BIN\nBytes received:    1024/  30000   BPS:84916 "
       " ETA 00:00  \rBytes received:   30000/  30000   BPS:1828938    \r\n"
       "Receiving: B.TXT\nBytes received:    1024/   5000   BPS:4853070 ETA 00:00  \r\n",
       {"A.BIN", "B.TXT"},
       {true, false},
       false,
       false,
       false},
      {"rx",
       "\nrx: ready to receive X.BIN\r\n\rBlocks received: 3\r\nTransfer complete\n",
       {"X.BIN"},
       {false},
       false,
       false,
       true},
  };
  // A fixed 5-byte split keeps these cases crossing chunk edges mid-line too.
  for_each_row(cases, [&](const Case& c) {
    const dsz::ReportReader r = read_in_pieces(c.text, 5);
    ASSERT_EQ(r.files().size(), c.names.size()) << c.what;
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      EXPECT_EQ(r.files()[i].name, c.names[i]) << c.what;
      EXPECT_EQ(r.files()[i].complete, c.complete[i]) << c.what << " #" << i;
    }
    EXPECT_EQ(r.carrier_lost(), c.carrier_lost) << c.what;
    EXPECT_EQ(r.cancelled(), c.cancelled) << c.what;
    EXPECT_EQ(r.said_complete(), c.said_complete) << c.what;
  });
}

// Keeps only each settled file's state, so a whole run compares as one vector.
std::vector<FileState> states(const std::vector<dsz::Settled>& s) {
  std::vector<FileState> out;
  for (const auto& x : s) out.push_back(x.state);
  return out;
}

// settle() pairs each offered path and size with the report's entries in order; the expectations
// show the report's bare names ("A.BIN") matching full offered paths ("/t/A.BIN").
TEST(LrzszOutcome, FilesMatchedInOrder) {
  const auto P = FileState::pending;
  const auto S = FileState::sent;
  const auto F = FileState::failed;
  const std::vector<dsz::Offered> three = {{"/t/A.BIN", 30000}, {"/u/B.TXT", 5000}, {"/x/NOPE", 9}};
  struct Case {
    const char* what;
    std::string text;
    bool ended;
    std::vector<FileState> expected;
  };
  // While a run is not ended, unreported files stay pending; once ended they fail. A file the
  // report passes over before a later one fails at once, and a closing line short of the offered
  // size (0 of 30000) means skipped, so that file fails.
  const Case cases[] = {
      {"whole batch, third not opened", zmodem_batch, true, {S, S, F}},
      {"nothing yet", "", false, {P, P, P}},
      {"first under way",
       "Sending: A.BIN\n\rBytes Sent:   1024/  30000   BPS:1 ETA 00:00",
       false,
       {P, P, P}},
      {"first done, second under way",
       "Sending: A.BIN\n\rBytes Sent:  30000   BPS:1\nSending: B.TXT\n",
       false,
       {S, P, P}},
      {"lrzsz ended in the second",
       "Sending: A.BIN\n\rBytes Sent:  30000   BPS:1\nSending: B.TXT\n",
       true,
       {S, F, F}},
      {"first passed over", "Sending: B.TXT\n\rBytes Sent:   5000   BPS:1\n", false, {F, S, P}},
      {"short closing line: the receiver skipped it",
       "Sending: A.BIN\n\rBytes Sent:      0   BPS:0\nskipped: A.BIN\nSending: B.TXT\n",
       false,
       {F, P, P}},
      {"nothing at all and ended", "Transfer incomplete\n", true, {F, F, F}},
  };
  // `ended` decides both whether finish() runs and what settle() is told, so a run still going
  // gets neither.
  for_each_row(cases, [&](const Case& c) {
    dsz::ReportReader r;
    r.feed(c.text);
    if (c.ended) r.finish();
    EXPECT_EQ(states(dsz::settle(three, r, c.ended)), c.expected) << c.what;
  });
  // The same name twice: the first unreported one takes it.
  const std::vector<dsz::Offered> twins = {{"/a/X", 1}, {"/b/X", 1}};
  dsz::ReportReader r;
  r.feed("Sending: X\n\rBytes Sent:      1   BPS:1\nSending: X\n");
  EXPECT_EQ(states(dsz::settle(twins, r, false)), (std::vector<FileState>{S, P}));
  // Calling settle() again on the same reader gives the same match, and the byte count is carried
  // over from the report's closing line (1).
  const auto s = dsz::settle(twins, r, false);
  EXPECT_EQ(s[0].bytes, 1);
}

}  // namespace
