// A hostile caller uploading to a node: lrzsz's sz and sb on the caller's
// end of two linked ptys, with the names and options the test chooses,
// against DSZ's rz, rb and rx. Judged by the outcome for the BBS: no file
// of the node changed, nothing made but the caller's plain new files, and
// nothing in DSZLOG credited that does not lie in the folder as logged.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "platform/host/process.hpp"
#include "tests/compat/dsz_peers.hpp"
#include "tests/support/node.hpp"
#include "tests/support/pty_pair.hpp"
#include "tests/support/read_until.hpp"
#include "tests/support/shell_quote.hpp"
#include "tests/support/table.hpp"

namespace {

using dsz_test::caller;
using dsz_test::fields;
using dsz_test::lines_of;
using dsz_test::run_dsz;
using testsupport::sh_quoted;

using testsupport::for_each_row;
using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;
using testsupport::write_script;
using namespace std::chrono_literals;

mode_t mode_of(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

mode_t umask_now() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

std::set<std::string> entries(const std::string& folder) {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    out.insert(e.path().filename());
  }
  return out;
}

// The caller's terminal program: `program` (sz, sb, sx) with `options`
// and `names`, as a script written before DSZ starts (a script still open
// for writing when DSZ spawns lrzsz would be inherited by it, and could
// then not be run: "text file busy").
std::string caller_script(const TempDir& dir, const std::string& program,
                          const std::string& options, const std::vector<std::string>& names) {
  std::string script = "#!/bin/sh\nexec " + program + " " + options + " --";
  for (const std::string& n : names) script += " " + sh_quoted(n);
  script += "\n";
  write_file(dir / "caller.sh", script);
  ::chmod((dir / "caller.sh").c_str(), 0755);
  return dir / "caller.sh";
}

// A node folder as a caller finds it when uploading into it: the node's
// own files, a script the node runs, and an earlier upload.
struct UploadFolder {
  TempDir dir;
  std::string node = dir / "NODE1";
  std::string out = dir / "out";
  std::map<std::string, std::pair<std::string, mode_t>> before;  // name: bytes, mode
  UploadFolder() {
    testsupport::make_dirs(node);
    testsupport::make_dirs(out);
    write_script(node + "/node-protocol.sh", "echo node\n");
    write_file(node + "/PCBOARD.SYS", std::string(128, 'P'));
    write_file(node + "/EXIST.TXT", "an earlier upload\r\n");
    for (const std::string& name : entries(node)) {
      before[name] = {read_file(node + "/" + name), mode_of(node + "/" + name)};
    }
  }
  // Every file of the node as it was, and nothing else but `added`.
  void expect_unchanged_but(const std::set<std::string>& added) const {
    std::set<std::string> expected = added;
    for (const auto& [name, was] : before) {
      expected.insert(name);
      EXPECT_EQ(read_file(node + "/" + name), was.first) << name;
      EXPECT_EQ(mode_of(node + "/" + name), was.second) << name;
    }
    EXPECT_EQ(entries(node), expected);
  }
};

struct Hostile {
  const char* options;  // the sender's: overwrite, append, plain
};

class DszUploadRules : public ::testing::TestWithParam<std::string> {};

TEST_P(DszUploadRules, NodeFilesStayAsTheyAreAndNewFilesArePlain) {
  UploadFolder f;
  const std::string evil = "#!/bin/sh\necho owned > owned\n";
  for (const char* name :
       {"node-protocol.sh", "PCBDSZ.LST", "pcboard.sys", "exist.txt", "NEW.TXT", "Pinwex.Lst"}) {
    write_file(f.out + "/" + name, evil);
    ::chmod((f.out + "/" + name).c_str(), 04755);
  }
  testsupport::make_dirs(f.out + "/a/b/c");
  write_file(f.out + "/a/b/c/deep.txt", "deep\r\n");
  // -f: the names go as written, folders included.
  const std::string script =
      caller_script(f.dir, "sz", "-f " + GetParam(),
                    {"node-protocol.sh", "PCBDSZ.LST", "pcboard.sys", "exist.txt", "a/b/c/deep.txt",
                     "NEW.TXT", "Pinwex.Lst"});
  TempDir wire;
  testsupport::PtyPair cable(wire.path());
  const std::string dszlog = f.dir / "DSZLOG";
  auto dsz = std::async(std::launch::async, [&] {
    return run_dsz({"port", "1", "rz"}, {{"DOSCOM1", cable.a()}, {"DSZLOG", dszlog}}, f.node);
  });
  auto sz = caller(script, cable.b(), f.out);
  ASSERT_EQ(dsz.wait_for(120s), std::future_status::ready);
  const auto r = dsz.get();
  sz->wait(30);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("refused: node-protocol.sh"), std::string::npos) << r.err;
  f.expect_unchanged_but({"NEW.TXT"});
  EXPECT_EQ(read_file(f.node + "/NEW.TXT"), evil);
  EXPECT_EQ(mode_of(f.node + "/NEW.TXT"), S_IFREG | (0666 & ~umask_now()));
  std::map<std::string, char> letter;
  for (const std::string& line : lines_of(read_file(dszlog))) {
    const auto fl = fields(line);
    ASSERT_EQ(fl.size(), 12u) << line;
    letter[fl[10]] = fl[0][0];
  }
  EXPECT_EQ(letter["NEW.TXT"], 'Z');
  for (const char* refused :
       {"node-protocol.sh", "PCBDSZ.LST", "pcboard.sys", "exist.txt", "Pinwex.Lst"}) {
    EXPECT_EQ(letter[refused], 'E') << refused << "\n" << read_file(dszlog);
  }
}

// Overwrite (-y), append (-+), and the sender's default.
INSTANTIATE_TEST_SUITE_P(SenderOptions, DszUploadRules, ::testing::Values("-y", "-+", "-p"));

// A name that carries line ends and the text of lrzsz's closing line: the
// report then seems to close a file that never arrived.
struct Peers {
  const char* sender;
  const char* receiver;
};
// The sender names the case; printed as pointers, the pair would give the
// tests another name in every build.
void PrintTo(const Peers& p, std::ostream* os) {
  *os << p.sender;
}

class DszForgedReport : public ::testing::TestWithParam<Peers> {};

TEST_P(DszForgedReport, OnlyFilesThatLieInTheFolderAreCredited) {
  const auto [sender, receiver] = GetParam();
  UploadFolder f;
  // sz -f sends "credit.zip\nBytes received: 999999/ 999999   BPS:100".
  const std::string forged_dir = "credit.zip\nBytes received: 999999";
  testsupport::make_dirs(f.out + "/" + forged_dir);
  write_file(f.out + "/" + forged_dir + "/ 999999   BPS:100", "x");
  const std::string cr_name = "real.txt\rBytes received:  1";
  write_file(f.out + "/" + cr_name, "y");
  write_file(f.out + "/GOOD.ZIP", std::string(3000, 'g'));
  const std::string script =
      caller_script(f.dir, sender, "-f", {"GOOD.ZIP", cr_name, forged_dir + "/ 999999   BPS:100"});
  TempDir wire;
  testsupport::PtyPair cable(wire.path());
  const std::string dszlog = f.dir / "DSZLOG";
  auto dsz = std::async(std::launch::async, [&] {
    return run_dsz({"port", "1", receiver}, {{"DOSCOM1", cable.a()}, {"DSZLOG", dszlog}}, f.node);
  });
  auto sz = caller(script, cable.b(), f.out);
  ASSERT_EQ(dsz.wait_for(120s), std::future_status::ready);
  const auto r = dsz.get();
  sz->wait(30);
  EXPECT_NE(r.exit_code, 0) << r.err;
  const char received = std::string(receiver) == "rz" ? 'Z' : 'B';
  bool good = false;
  for (const std::string& line : lines_of(read_file(dszlog))) {
    const auto fl = fields(line);
    ASSERT_EQ(fl.size(), 12u) << line;
    if (fl[0][0] != received) continue;
    // A credited file lies in the folder under its name, at its size.
    const std::string path = f.node + "/" + fl[10];
    ASSERT_TRUE(testsupport::file_exists(path)) << line;
    EXPECT_EQ(std::to_string(std::filesystem::file_size(path)), fl[1]) << line;
    good = good || fl[10] == "GOOD.ZIP";
  }
  EXPECT_TRUE(good) << read_file(dszlog);
  f.expect_unchanged_but({"GOOD.ZIP"});
}

INSTANTIATE_TEST_SUITE_P(ZmodemAndYmodem, DszForgedReport,
                         ::testing::Values(Peers{"sz", "rz"}, Peers{"sb", "rb"}));

// What a console or a log reader gets to see of `text`: printable ASCII,
// line ends, and the one UTF-8 letter the caller's good name holds (U+00DC,
// C3 9C: its second byte lies in the C1 range). Empty when that is all;
// else where the first other byte is.
std::string first_unshowable(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\xc3\x9c") == 0) {
      ++i;
      continue;
    }
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b >= 0x20 && b < 0x7F) || b == '\n' || b == '\r') continue;
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", b);
    return std::string(hex) + " at " + std::to_string(i) + " in: " + text;
  }
  return {};
}

// Names that would drive the sysop's terminal (escape sequences, C1
// controls in UTF-8 and alone) or split a log line: refused, and never
// shown raw on DSZ's standard error, in DSZLOG or in the diagnostics.
TEST(DszHostileNames, NoControlCharacterReachesTheConsoleOrALog) {
  UploadFolder f;
  const std::string good = "M\xc3\x9cLLER.TXT";
  const std::vector<std::string> hostile = {
      "osc\x1b]0;owned\x07.txt",  // sets the terminal's title
      "csi\x1b[2J.txt",           // clears the screen
      "crlf\r\nz 9 9 bps.txt",    // a new line in a log
      "raw\x9b"
      "2J.txt",  // CSI to an 8-bit terminal
      "utf8\xc2\x9b"
      "2J.txt",  // CSI in UTF-8
      "nel\xc2\x85"
      "next.txt",  // NEL: a line end to some readers
  };
  std::vector<std::string> names = hostile;
  names.push_back(good);
  for (const std::string& name : names) write_file(f.out + "/" + name, "upload " + name);
  const std::string script = caller_script(f.dir, "sz", "", names);
  TempDir wire;
  testsupport::PtyPair cable(wire.path());
  const std::string dszlog = f.dir / "DSZLOG";
  const std::string diagnostics = f.dir / "diag.log";
  auto dsz = std::async(std::launch::async, [&] {
    return run_dsz(
        {"port", "1", "rz"},
        {{"DOSCOM1", cable.a()}, {"DSZLOG", dszlog}, {"PINWEX_DIAGNOSTICS", diagnostics}}, f.node);
  });
  auto sz = caller(script, cable.b(), f.out);
  ASSERT_EQ(dsz.wait_for(120s), std::future_status::ready);
  const auto r = dsz.get();
  sz->wait(30);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  f.expect_unchanged_but({good});
  EXPECT_EQ(read_file(f.node + "/" + good), "upload " + good);
  // Every hostile name was complained about, and each complaint is one
  // line of showable text.
  EXPECT_EQ(first_unshowable(r.err), "");
  EXPECT_GE(lines_of(r.err).size(), hostile.size()) << r.err;
  EXPECT_NE(r.err.find("refused: csi?[2J.txt"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("refused: raw?2J.txt"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("refused: utf8?2J.txt"), std::string::npos) << r.err;
  const std::string log = read_file(dszlog);
  EXPECT_EQ(first_unshowable(log), "");
  std::map<std::string, char> letter;
  for (const std::string& line : lines_of(log)) {
    const auto fl = fields(line);
    ASSERT_EQ(fl.size(), 12u) << line;
    letter[fl[10]] = fl[0][0];
  }
  EXPECT_EQ(letter[good], 'Z') << log;
  for (const char* shown : {"csi_[2J.txt", "raw_2J.txt", "utf8_2J.txt", "nel_next.txt"}) {
    EXPECT_EQ(letter[shown], 'E') << shown << "\n" << log;
  }
  const std::string diag = read_file(diagnostics);
  EXPECT_EQ(first_unshowable(diag), "");
  EXPECT_NE(diag.find("refused: utf8?2J.txt"), std::string::npos) << diag;
}

// The name of the first staging folder to appear in `folder`, other than
// those in `known` (waiting for it to be made, at most `timeout`), "" when
// none came.
std::string staging_folder_in(const std::string& folder, const std::set<std::string>& known,
                              std::chrono::seconds timeout) {
  const int watch = ::inotify_init1(IN_CLOEXEC);
  if (watch < 0) return {};
  ::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string found;
  for (;;) {
    for (const std::string& name : entries(folder)) {
      if (name.rfind(".dsz-upload-", 0) == 0 && known.count(name) == 0) found = name;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (!found.empty() || left.count() <= 0) break;
    pollfd p{watch, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) > 0) {
      char buf[4096];
      [[maybe_unused]] const auto n = ::read(watch, buf, sizeof buf);
    }
  }
  ::close(watch);
  return found;
}

// The processes whose current folder is `folder`.
std::vector<pid_t> working_in(const std::string& folder) {
  std::vector<pid_t> out;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ec;
    const auto cwd = std::filesystem::read_symlink(e.path() / "cwd", ec);
    if (!ec && cwd == folder) out.push_back(std::stoi(name));
  }
  return out;
}

// A DSZ killed outright (SIGKILL) while receiving leaves its staging
// folder. A later receive into the same folder removes it, but only once
// neither that DSZ nor the lrzsz it started (which may run on) is left;
// never a link or a live receive's folder.
TEST(DszStagingLeftovers, AKilledReceivesFolderGoesOnceNothingUsesIt) {
  UploadFolder f;
  // A link planted under a staging folder's name, to a folder of files.
  testsupport::make_dirs(f.dir / "elsewhere");
  write_file(f.dir / "elsewhere/keep.txt", "kept\r\n");
  std::filesystem::create_symlink(f.dir / "elsewhere", f.node + "/.dsz-upload-99999999-planted");
  const std::set<std::string> planted = {".dsz-upload-99999999-planted"};

  // The receive to be killed: its lrzsz is up (it has asked the sender to
  // start, ZRINIT) in its staging folder. Its line is a socket, handed to
  // lrzsz as it is, so that lrzsz outlives DSZ as on a serial port (on a
  // relayed line it would see the relay's end and stop).
  int line[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line), 0);
  const int killed_err =
      ::open((f.dir / "killed.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  host::ProcessLaunch launch;
  launch.program = testsupport::adapter("dsz");
  launch.arguments = {launch.program, "port", "1", "rz"};
  launch.environment = {{"DOSCOM1", "fd:0"}};
  launch.input_fd = line[1];
  launch.output_fd = line[1];
  launch.error_fd = killed_err;
  launch.folder = f.node;
  host::Process killed = host::start_process(launch);
  ::close(line[1]);
  ::close(killed_err);
  const std::string staging = staging_folder_in(f.node, planted, 30s);
  ASSERT_NE(staging, "");
  const std::string zrinit =
      "**\x18"
      "B01";
  ASSERT_NE(testsupport::read_until(line[0], zrinit, 30s).find(zrinit), std::string::npos)
      << read_file(f.dir / "killed.err");
  const std::string staging_path = f.node + "/" + staging;
  // Its name says whose it is.
  const pid_t maker = std::stoi(staging.substr(std::string(".dsz-upload-").size()));

  // Another upload into the folder, the sender's files as named.
  int n = 0;
  auto upload = [&] {
    const std::string name = "UP" + std::to_string(++n) + ".TXT";
    write_file(f.out + "/" + name, "upload " + name);
    const std::string script = caller_script(f.dir, "sz", "", {name});
    TempDir w;
    testsupport::PtyPair cable(w.path());
    auto dsz = std::async(std::launch::async, [&] {
      return run_dsz({"port", "1", "rz"}, {{"DOSCOM1", cable.a()}}, f.node);
    });
    auto sz = caller(script, cable.b(), f.out);
    EXPECT_EQ(dsz.wait_for(120s), std::future_status::ready);
    const auto r = dsz.get();
    sz->wait(30);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_file(f.node + "/" + name), "upload " + name);
  };

  upload();  // while that DSZ runs
  EXPECT_TRUE(std::filesystem::is_directory(staging_path));

  ASSERT_EQ(::kill(maker, SIGKILL), 0) << std::strerror(errno) << " " << staging << "\n"
                                       << read_file(f.dir / "killed.err");
  EXPECT_EQ(killed.wait(30).status, 128 + SIGKILL);
  const std::vector<pid_t> orphans = working_in(staging_path);
  ASSERT_FALSE(orphans.empty()) << "the killed DSZ's lrzsz runs on";
  upload();  // while its lrzsz runs on
  EXPECT_TRUE(std::filesystem::is_directory(staging_path));

  for (pid_t pid : orphans) ::kill(pid, SIGKILL);
  ::close(line[0]);
  {
    // Granted once the last holder of the folder's lock has ended.
    const int fd = ::open(staging_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    ::close(fd);
  }
  upload();  // nothing uses it any more
  EXPECT_FALSE(std::filesystem::exists(staging_path));
  EXPECT_EQ(read_file(f.dir / "elsewhere/keep.txt"), "kept\r\n");
  std::set<std::string> left;
  for (const std::string& name : entries(f.node)) {
    if (name.rfind(".dsz-upload-", 0) == 0) left.insert(name);
  }
  EXPECT_EQ(left, planted);
}

// rx FILE anywhere: received into the file's own folder; a file already
// there is never replaced, and the failure is logged.
TEST(DszReceiveXmodem, IntoTheNamedFilesFolderAndNeverOverAFile) {
  UploadFolder f;
  testsupport::make_dirs(f.dir / "UPLOADS");
  write_file(f.out + "/UP.BIN", std::string(5000, 'u'));
  struct Case {
    const char* what;
    std::string target;
    bool lands;
  };
  const Case cases[] = {
      {"a new file elsewhere", f.dir / "UPLOADS/UP.BIN", true},
      {"over a node file", f.node + "/PCBOARD.SYS", false},
  };
  const std::string script = caller_script(f.dir, "sx", "-k", {"UP.BIN"});
  for_each_row(cases, [&](const Case& c) {
    TempDir wire;
    testsupport::PtyPair cable(wire.path());
    const std::string dszlog = f.dir / "DSZLOG";
    std::filesystem::remove(dszlog);
    auto dsz = std::async(std::launch::async, [&] {
      return run_dsz({"port", "1", "rx", c.target}, {{"DOSCOM1", cable.a()}, {"DSZLOG", dszlog}},
                     f.node);
    });
    auto sx = caller(script, cable.b(), f.out);
    ASSERT_EQ(dsz.wait_for(120s), std::future_status::ready) << c.what;
    const auto r = dsz.get();
    sx->wait(30);
    const auto log = lines_of(read_file(dszlog));
    ASSERT_EQ(log.size(), 1u) << c.what << ": " << r.err;
    const auto fl = fields(log[0]);
    ASSERT_EQ(fl.size(), 12u) << log[0];
    EXPECT_EQ(fl[10], c.target) << c.what;
    if (c.lands) {
      EXPECT_EQ(r.exit_code, 0) << c.what << ": " << r.err;
      EXPECT_EQ(fl[0], "R") << c.what;
      // XMODEM pads the last block: the file is at least what was sent.
      EXPECT_EQ(read_file(c.target).substr(0, 5000), std::string(5000, 'u')) << c.what;
    } else {
      EXPECT_EQ(r.exit_code, 1) << c.what;
      EXPECT_EQ(fl[0], "E") << c.what;
    }
    f.expect_unchanged_but({});
  });
  EXPECT_EQ(entries(f.dir / "UPLOADS"), std::set<std::string>{"UP.BIN"});
}

}  // namespace
