#include "compat/pkzip/pkzip_command.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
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

#include "compat/pkzip/zip_tail.hpp"
#include "platform/dos/path_parts.hpp"
#include "platform/host/diagnostics.hpp"
#include "platform/host/failure.hpp"

namespace pkzip {

namespace {

enum Exit : int {
  exit_ok = 0,
  exit_usage = 1,
  exit_input = 2,       // the archive, FILE or the comment could not be used
  exit_not_edited = 3,  // the archive is not one we can edit safely
  exit_restored = 4,    // a write failed; the archive was put back as it was
  exit_damaged = 5,     // a write failed and so did putting it back
};

// Where messages go: the program's standard error, or in pinwex the
// descriptor the command's redirection names.
thread_local int message_fd = 2;

int say(int code, const std::string& text) {
  ::dprintf(message_fd, "pkzip: %s\n", text.c_str());
  return code;
}

// A failure without a system cause, said and recorded for the sysop.
int complain(int code, const std::string& text) {
  host::diagnose(text);
  return say(code, text);
}

// Says why on standard error and records it for the sysop.
int fail(int code, const std::string& what, const host::Failure& why) {
  host::diagnose(what, why);
  return say(code, what + ": " + why.describe());
}

host::Failure refusal(const std::string& subject, int error = 0) {
  return host::Failure::of_errno(host::Failure::Kind::refused, error, subject);
}

// Opens a file we are about to read or edit only when it is a regular
// file: non-blocking first, since a FIFO would wait for a writer.
int open_regular(const std::string& path, int flags, host::Failure& why) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    why = host::Failure::of_errno(host::Failure::Kind::open_failed, errno, path);
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    why = host::Failure::of_errno(host::Failure::Kind::open_failed, errno, path);
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    why = host::Failure::of_errno(host::Failure::Kind::not_regular,
                                  S_ISDIR(st.st_mode) ? EISDIR : 0, path);
    ::close(fd);
    return -1;
  }
  // An archive with a second name may be someone's master copy: never
  // edited in place.
  if ((flags & O_ACCMODE) != O_RDONLY && st.st_nlink > 1) {
    why = refusal(path + " has other names (hard links)", EMLINK);
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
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

const char* problem_text(TailProblem p) {
  switch (p) {
    case TailProblem::unreadable:
      return "cannot be read";
    case TailProblem::not_zip:
      return "is not a ZIP archive";
    case TailProblem::spanned:
      return "spans several disks";
    case TailProblem::inconsistent:
      return "has a prefix or a damaged directory";
    case TailProblem::ambiguous:
      return "has a second end record inside its comment";
    case TailProblem::none:
      break;
  }
  return "";
}

int finish(WriteOutcome w, const std::string& archive) {
  switch (w) {
    case WriteOutcome::written:
      return exit_ok;
    case WriteOutcome::failed_restored:
      return fail(exit_restored, "writing " + archive + "; archive left as it was",
                  host::Failure::of_errno(host::Failure::Kind::write_failed, errno, archive));
    case WriteOutcome::failed_damaged:
      return fail(exit_damaged, "writing " + archive + "; the archive could not be put back",
                  host::Failure::of_errno(host::Failure::Kind::write_failed, errno, archive));
  }
  return exit_damaged;
}

// The archive opened for editing with its tail read, or the exit status
// of a refusal in `done`.
struct OpenArchive {
  int fd = -1;
  std::optional<ZipTail> tail;
  std::optional<int> done;
};

OpenArchive open_archive(const std::string& archive) {
  OpenArchive a;
  host::Failure why;
  // Never through a symbolic link: the archive is edited in place.
  a.fd = open_regular(archive, O_RDWR | O_NOFOLLOW, why);
  if (a.fd < 0) {
    if (why.error == ELOOP) why = refusal(archive + " is a symbolic link", ELOOP);
    a.done = fail(exit_input, "opening the archive", why);
    return a;
  }
  TailProblem problem{};
  a.tail = read_tail(a.fd, &problem);
  if (a.tail) return a;
  ::close(a.fd);
  a.fd = -1;
  a.done = fail(exit_not_edited, "reading the archive's directory",
                refusal(archive + " " + problem_text(problem)));
  return a;
}

int set_comment(const std::string& archive, int input_fd) {
  std::string comment;
  if (!read_all(input_fd, comment, 0xFFFF)) return complain(exit_input, "cannot read the comment");
  // Text read from a DOS file ends at a ^Z.
  if (const std::size_t eof = comment.find('\x1a'); eof != std::string::npos) comment.resize(eof);
  if (comment.size() > 0xFFFF) return complain(exit_input, "comment longer than 65535 bytes");
  // Readers look for the end record from the back: a comment holding its
  // signature would hide it.
  if (comment.find("PK\x05\x06") != std::string::npos) {
    return complain(exit_input, "comment holds a ZIP end-record signature");
  }
  const OpenArchive opened = open_archive(archive);
  if (opened.done) return *opened.done;
  const int fd = opened.fd;
  const auto& tail = opened.tail;
  int rc = exit_ok;
  if (tail->comment != comment) {
    rc = finish(
        replace_tail(fd, tail->file_size, tail->eocd_offset, tail_with_comment(*tail, comment)),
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
  NewMember m;
  m.name = std::string(dos::host_name_part(file));
  if (m.name.empty()) return complain(exit_input, file + ": no file name");
  host::Failure why;
  const int in = open_regular(file, O_RDONLY, why);
  if (in < 0) return fail(exit_input, "opening the file to add", why);
  struct stat st;
  if (::fstat(in, &st) != 0) {
    ::close(in);
    return complain(exit_input, file + ": " + std::strerror(errno));
  }
  constexpr std::size_t limit = 0xFFFFFFFE;  // a member that needs no zip64 sizes
  const bool read_ok = read_all(in, m.data, limit);
  ::close(in);
  if (!read_ok) return complain(exit_input, file + ": " + std::strerror(errno));
  if (m.data.size() > limit) return complain(exit_input, file + ": too large");
  m.mode = st.st_mode & 07777 ? (S_IFREG | (st.st_mode & 07777)) : 0100644;
  dos_time(st.st_mtime, m.dos_time, m.dos_date);

  const OpenArchive opened = open_archive(archive);
  if (opened.done) return *opened.done;
  const int fd = opened.fd;
  const auto& tail = opened.tail;
  int rc = exit_ok;
  if (!holds_same_member(*tail, m.name, m.data)) {
    const TailEdit edit = tail_with_member(*tail, m);
    rc = finish(replace_tail(fd, tail->file_size, edit.offset, edit.bytes), archive);
  }
  ::close(fd);
  return rc;
}

const char* const usage_text =
    "usage: pkzip -z ARCHIVE <COMMENT   sets the archive comment from standard input\n"
    "       pkzip -a ARCHIVE FILE       adds FILE under its name alone\n"
    "Only the archive's tail is changed, in place; an archive that cannot be\n"
    "changed safely is left as it was (exit status 3).\n";

}  // namespace

int command(const std::vector<std::string>& args, int input_fd, int output_fd, int error_fd) {
  const int outer_fd = message_fd;
  message_fd = error_fd;
  struct Restore {
    int fd;
    ~Restore() { message_fd = fd; }
  } restore{outer_fd};
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    ::dprintf(output_fd, "%s", usage_text);
    return exit_ok;
  }
  if (args.size() == 1 && args[0] == "--version") {
    ::dprintf(output_fd, "pkzip (pinwex) %s\n", PINWEX_VERSION);
    return exit_ok;
  }
  if (args.size() == 2 && (args[0] == "-z" || args[0] == "-Z")) {
    return set_comment(args[1], input_fd);
  }
  if (args.size() == 3 && (args[0] == "-a" || args[0] == "-A")) return add_member(args[1], args[2]);
  ::dprintf(error_fd, "%s", usage_text);
  return exit_usage;
}

}  // namespace pkzip
