// DSZLOG is opened as the diagnostics log is: DSZ may run as root, and a
// link or FIFO another user planted at the log's name must neither
// redirect its line nor stall it. Each case runs DSZ on a file that is
// missing, so its one line ("e") is written before any port is opened.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/node.hpp"
#include "tests/support/table.hpp"

namespace {

using testsupport::for_each_row;
using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

TEST(DszlogOpening, NeverThroughALinkOrIntoAnythingButAFile) {
  struct Case {
    const char* what;
    void (*plant)(const TempDir& dir);
  };
  const Case cases[] = {
      {"link to a file of the node's",
       [](const TempDir& d) { std::filesystem::create_symlink(d / "PCBOARD.SYS", d / "DSZLOG"); }},
      {"dangling link",
       [](const TempDir& d) { std::filesystem::create_symlink(d / "MADE.BAT", d / "DSZLOG"); }},
      {"FIFO", [](const TempDir& d) { ASSERT_EQ(::mkfifo((d / "DSZLOG").c_str(), 0666), 0); }},
      {"folder", [](const TempDir& d) { testsupport::make_dirs(d / "DSZLOG"); }},
  };
  for_each_row(cases, [&](const Case& c) {
    TempDir dir;
    write_file(dir / "PCBOARD.SYS", "node's own\r\n");
    c.plant(dir);
    testsupport::Process p;
    p.argv = {testsupport::adapter("dsz"), "port", "1", "sz", dir / "GONE.ZIP"};
    p.env = {{"DSZLOG", dir / "DSZLOG"}, {"PINWEX_DIAGNOSTICS", dir / "diagnostics.log"}};
    const auto r = testsupport::run(p);
    EXPECT_EQ(r.exit_code, 1) << c.what;
    EXPECT_NE(r.err.find("cannot write DSZLOG"), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(read_file(dir / "PCBOARD.SYS"), "node's own\r\n") << c.what;
    EXPECT_FALSE(testsupport::file_exists(dir / "MADE.BAT")) << c.what;
    EXPECT_NE(read_file(dir / "diagnostics.log").find("cannot write DSZLOG"), std::string::npos)
        << c.what;
  });
}

TEST(DszlogOpening, APlainFileGetsTheLine) {
  TempDir dir;
  testsupport::Process p;
  p.argv = {testsupport::adapter("dsz"), "port", "1", "sz", dir / "GONE.ZIP"};
  p.env = {{"DSZLOG", dir / "DSZLOG"}};
  const auto r = testsupport::run(p);
  EXPECT_EQ(r.exit_code, 1);
  const std::string log = read_file(dir / "DSZLOG");
  EXPECT_EQ(log.substr(0, 2), "e ") << log;
  EXPECT_NE(log.find(dir / "GONE.ZIP -1\r\n"), std::string::npos) << log;
  struct stat st;
  ASSERT_EQ(::stat((dir / "DSZLOG").c_str(), &st), 0);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0644u & ~mask);
}

}  // namespace
