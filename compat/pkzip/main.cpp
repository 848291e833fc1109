// pkzip for the stamper's two command lines:
//   pkzip -z ARCHIVE       the comment comes from standard input
//   pkzip -a ARCHIVE FILE  FILE is added under its name alone
// Only the archive's tail is edited, in place; see zip_tail.hpp. An
// archive whose tail cannot be edited that way (a self-extracting prefix
// its offsets do not count, a damaged directory) is handed to Info-ZIP
// zip, which writes a new archive beside it and renames it, or the run
// fails. Either way a failure leaves the archive as it was.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zip_tail.hpp"

extern char** environ;

namespace {

enum Exit : int {
  exit_ok = 0,
  exit_usage = 1,
  exit_input = 2,       // the archive, FILE or the comment could not be used
  exit_not_edited = 3,  // neither we nor Info-ZIP zip could change the archive
  exit_restored = 4,    // a write failed; the archive was put back as it was
  exit_damaged = 5,     // a write failed and so did putting it back
};

int say(int code, const std::string& text) {
  std::fprintf(stderr, "pkzip: %s\n", text.c_str());
  return code;
}

bool read_all(int fd, std::string& out, std::size_t limit) {
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > limit) return true;
  }
}

// Runs Info-ZIP zip with `args`, standard input from `input_fd` (or
// nul), its messages on our standard error.
int run_zip(const std::vector<std::string>& args, int input_fd) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, input_fd, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, 2, 1);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, "zip", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    return say(exit_not_edited, "Info-ZIP zip cannot be run: " + std::string(std::strerror(rc)));
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return exit_ok;
  return say(exit_not_edited, "Info-ZIP zip failed");
}

const char* problem_text(pkzip::TailProblem p) {
  switch (p) {
    case pkzip::TailProblem::unreadable:
      return "cannot be read";
    case pkzip::TailProblem::not_zip:
      return "is not a ZIP archive";
    case pkzip::TailProblem::spanned:
      return "spans several disks";
    case pkzip::TailProblem::inconsistent:
      return "has a prefix or a damaged directory";
    case pkzip::TailProblem::none:
      break;
  }
  return "";
}

bool worth_zip(pkzip::TailProblem p) {
  return p == pkzip::TailProblem::not_zip || p == pkzip::TailProblem::inconsistent;
}

int finish(pkzip::WriteOutcome w, const std::string& archive) {
  switch (w) {
    case pkzip::WriteOutcome::written:
      return exit_ok;
    case pkzip::WriteOutcome::failed_restored:
      return say(exit_restored, archive + ": write failed; archive left as it was");
    case pkzip::WriteOutcome::failed_damaged:
      return say(exit_damaged, archive + ": write failed and the archive could not be put back");
  }
  return exit_damaged;
}

// The archive opened for editing with its tail read. Otherwise `done`
// holds the exit status of a refusal, or stays empty when Info-ZIP zip
// should try instead (the archive then is not open).
struct OpenArchive {
  int fd = -1;
  std::optional<pkzip::ZipTail> tail;
  std::optional<int> done;
};

OpenArchive open_archive(const std::string& archive) {
  OpenArchive a;
  a.fd = ::open(archive.c_str(), O_RDWR | O_CLOEXEC);
  if (a.fd < 0) {
    a.done = say(exit_input, archive + ": " + std::strerror(errno));
    return a;
  }
  pkzip::TailProblem problem{};
  a.tail = pkzip::read_tail(a.fd, &problem);
  if (a.tail) return a;
  ::close(a.fd);
  a.fd = -1;
  if (!worth_zip(problem)) {
    a.done = say(exit_not_edited, archive + " " + problem_text(problem));
  } else {
    say(exit_ok, archive + " " + problem_text(problem) + "; trying Info-ZIP zip");
  }
  return a;
}

int set_comment(const std::string& archive) {
  std::string comment;
  if (!read_all(0, comment, 0xFFFF)) return say(exit_input, "cannot read the comment");
  // Text read from a DOS file ends at a ^Z.
  if (const std::size_t eof = comment.find('\x1a'); eof != std::string::npos) comment.resize(eof);
  if (comment.size() > 0xFFFF) return say(exit_input, "comment longer than 65535 bytes");
  // Readers look for the end record from the back: a comment holding its
  // signature would hide it.
  if (comment.find("PK\x05\x06") != std::string::npos) {
    return say(exit_input, "comment holds a ZIP end-record signature");
  }
  const OpenArchive opened = open_archive(archive);
  if (opened.done) return *opened.done;
  const int fd = opened.fd;
  const auto& tail = opened.tail;
  if (!tail) {
    char tmpl[] = "/tmp/pkzip-comment.XXXXXX";
    const int cfd = ::mkstemp(tmpl);
    if (cfd < 0) return say(exit_not_edited, "cannot hold the comment");
    ::unlink(tmpl);
    const bool held =
        ::write(cfd, comment.data(), comment.size()) == static_cast<ssize_t>(comment.size()) &&
        ::lseek(cfd, 0, SEEK_SET) == 0;
    const int rc = held ? run_zip({"zip", "-q", "-z", archive}, cfd)
                        : say(exit_not_edited, "cannot hold the comment");
    ::close(cfd);
    return rc;
  }
  int rc = exit_ok;
  if (tail->comment != comment) {
    rc = finish(pkzip::replace_tail(fd, tail->file_size, tail->eocd_offset,
                                    pkzip::tail_with_comment(*tail, comment)),
                archive);
  }
  ::close(fd);
  return rc;
}

void dos_time(std::time_t t, std::uint16_t& time, std::uint16_t& date) {
  std::tm tm{};
  ::localtime_r(&t, &tm);
  if (tm.tm_year < 80) {
    time = 0;
    date = (1 << 5) | 1;  // 1980-01-01
    return;
  }
  time = static_cast<std::uint16_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
  date = static_cast<std::uint16_t>((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
}

int add_member(const std::string& archive, const std::string& file) {
  pkzip::NewMember m;
  const std::size_t slash = file.find_last_of('/');
  m.name = slash == std::string::npos ? file : file.substr(slash + 1);
  if (m.name.empty()) return say(exit_input, file + ": no file name");
  const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return say(exit_input, file + ": " + std::strerror(errno));
  struct stat st;
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return say(exit_input, file + ": not a regular file");
  }
  constexpr std::size_t limit = 0xFFFFFFFE;  // a member that needs no zip64 sizes
  const bool read_ok = read_all(in, m.data, limit);
  ::close(in);
  if (!read_ok) return say(exit_input, file + ": " + std::strerror(errno));
  if (m.data.size() > limit) return say(exit_input, file + ": too large");
  m.mode = st.st_mode & 07777 ? (S_IFREG | (st.st_mode & 07777)) : 0100644;
  dos_time(st.st_mtime, m.dos_time, m.dos_date);

  const OpenArchive opened = open_archive(archive);
  if (opened.done) return *opened.done;
  const int fd = opened.fd;
  const auto& tail = opened.tail;
  if (!tail) {
    return run_zip({"zip", "-q", "-j", archive, file}, -1);
  }
  int rc = exit_ok;
  if (!pkzip::holds_same_member(*tail, m.name, m.data)) {
    const pkzip::TailEdit edit = pkzip::tail_with_member(*tail, m);
    rc = finish(pkzip::replace_tail(fd, tail->file_size, edit.offset, edit.bytes), archive);
  }
  ::close(fd);
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit shows as a failed write, which is put back.
  ::signal(SIGXFSZ, SIG_IGN);
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && (args[0] == "-z" || args[0] == "-Z")) return set_comment(args[1]);
  if (args.size() == 3 && (args[0] == "-a" || args[0] == "-A")) return add_member(args[1], args[2]);
  return say(exit_usage, "usage: pkzip -z ARCHIVE <comment   |   pkzip -a ARCHIVE FILE");
}
