/*
 * Carries out the two pkzip command lines by reading the input first, then opening the archive,
 * reading and checking its tail, and handing the rebuilt tail to the TailFile's replace_tail. Both
 * set_comment and add_member refuse bad input before the archive is opened, so such a refusal
 * never touches it. open_archive turns every refusal into an exit status, and finish does the same
 * for the outcome of the write. Messages go to message_fd, which command sets for the length of
 * one call and puts back on return.
 */
#include "compat/pkzip/pkzip_command.hpp"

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
#include "platform/dos/file.hpp"
#include "platform/dos/path_parts.hpp"
#include "platform/dos/tail_file.hpp"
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

// Returns `code` unchanged, so a caller can return say(...) directly as its exit status.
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

// A refused Failure with errno `error` (0 when there is no system cause) and the subject text,
// used where the archive or its tail is turned down.
host::Failure refusal(const std::string& subject, int error = 0) {
  return host::Failure::of_errno(host::Failure::Kind::refused, error, subject);
}

// Stops early, still returning true, once more than `limit` bytes are held, so an oversize input
// shows in the length of `out`. Because reads come in 64 KiB pieces, `out` can end up holding up
// to limit plus one buffer.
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

// Turns the write outcome into an exit status: whole means the new tail is in place, and the other
// two report w.failure.
int finish(const dos::TailFile::Result& w, const std::string& archive) {
  switch (w.written) {
    case dos::TailFile::Written::whole:
      return exit_ok;
    case dos::TailFile::Written::restored:
      return fail(exit_restored, "writing " + archive + "; archive left as it was", w.failure);
    case dos::TailFile::Written::damaged:
      return fail(exit_damaged, "writing " + archive + "; the archive could not be put back",
                  w.failure);
  }
  // Reached only for a value outside the three cases, and treated as the worst of them.
  return exit_damaged;
}

// The archive opened for editing with its tail read, or the exit status
// of a refusal in `done`.
struct OpenArchive {
  std::optional<dos::TailFile> file;
  std::optional<ZipTail> tail;
  // When set, tail is empty and the caller returns this status at once.
  std::optional<int> done;
};

OpenArchive open_archive(const std::string& archive) {
  OpenArchive a;
  host::Failure why;
  a.file = dos::TailFile::open_host(archive, why);
  if (!a.file) {
    // Refusals with ELOOP and EMLINK are reworded so the message names the cause.
    if (why.kind == host::Failure::Kind::refused && why.error == ELOOP) {
      why = refusal(archive + " is a symbolic link", ELOOP);
    } else if (why.kind == host::Failure::Kind::refused && why.error == EMLINK) {
      why = refusal(archive + " has other names (hard links)", EMLINK);
    }
    a.done = fail(exit_input, "opening the archive", why);
    return a;
  }
  TailProblem problem{};
  a.tail = read_tail(*a.file, &problem);
  if (a.tail) return a;
  // The TailFile is released before the refusal is returned, so the archive is not kept open.
  a.file.reset();
  a.done = fail(exit_not_edited, "reading the archive's directory",
                refusal(archive + " " + problem_text(problem)));
  return a;
}

int set_comment(const std::string& archive, int input_fd) {
  std::string comment;
  // The size check comes after the ^Z cut, so 100 bytes followed by a ^Z and a long remainder is
  // accepted as a 100-byte comment.
  if (!read_all(input_fd, comment, 0xFFFF)) return complain(exit_input, "cannot read the comment");
  // Text read from a DOS file ends at a ^Z.
  if (const std::size_t eof = comment.find('\x1a'); eof != std::string::npos) comment.resize(eof);
  if (comment.size() > 0xFFFF) return complain(exit_input, "comment longer than 65535 bytes");
  // Readers look for the end record from the back: a comment holding its
  // signature would hide it.
  if (comment.find("PK\x05\x06") != std::string::npos) {
    return complain(exit_input, "comment holds a ZIP end-record signature");
  }
  OpenArchive opened = open_archive(archive);
  if (opened.done) return *opened.done;
  const ZipTail& tail = *opened.tail;
  // An unchanged comment returns success without writing anything.
  if (tail.comment == comment) return exit_ok;
  // The new tail starts at the end record, so the directory and any zip64 records before it stay
  // as they are.
  return finish(opened.file->replace_tail(static_cast<std::int64_t>(tail.eocd_offset),
                                          tail_with_comment(tail, comment)),
                archive);
}

// Packs local time as hour<<11 | minute<<5 | seconds/2 and date as (year-1980)<<9 | month<<5 |
// day. For 14:30:08 on 1995-03-15 this gives time 14*2048+30*32+4 = 29636 and date 15*512+3*32+15
// = 7791. Years before 1980, which the fields cannot hold, become midnight on 1980-01-01.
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
  const auto in = dos::File::open_host(file, dos::Mode::read, why);
  if (!in) return fail(exit_input, "opening the file to add", why);
  const std::int64_t size = in->size();
  const std::optional<std::int64_t> modified = in->modified_time();
  const std::optional<unsigned> permissions = in->permissions();
  if (size < 0 || !modified || !permissions) {
    return complain(exit_input, file + ": " + std::strerror(errno));
  }
  constexpr std::int64_t limit = 0xFFFFFFFE;  // a member that needs no zip64 sizes
  if (size > limit) return complain(exit_input, file + ": too large");
  m.data.assign(static_cast<std::size_t>(size), '\0');
  // The whole file is read into memory in one call; a short read is reported with
  // in->last_error().
  if (in->read_at(0, m.data.data(), m.data.size()) != static_cast<long>(m.data.size())) {
    return complain(exit_input, file + ": " + std::strerror(in->last_error()));
  }
  // A permissions value of 0 gives 0100644; any other value gets the regular-file type bits added.
  m.mode = *permissions ? (S_IFREG | *permissions) : 0100644;
  dos_time(static_cast<std::time_t>(*modified), m.dos_time, m.dos_date);

  // The archive is opened only once FILE has been read whole, so a failure with FILE never opens
  // it.
  OpenArchive opened = open_archive(archive);
  if (opened.done) return *opened.done;
  const ZipTail& tail = *opened.tail;
  // If the only member of that name already has this size and CRC, nothing is written and the
  // result is success.
  if (holds_same_member(tail, m.name, m.data)) return exit_ok;
  const TailEdit edit = tail_with_member(tail, m);
  // edit.offset lies before the old directory when replaced members were last in the archive, so
  // the write starts over their bytes.
  return finish(opened.file->replace_tail(static_cast<std::int64_t>(edit.offset), edit.bytes),
                archive);
}

const char* const usage_text =
    "usage: pkzip -z ARCHIVE <COMMENT   sets the archive comment from standard input\n"
    "       pkzip -a ARCHIVE FILE       adds FILE under its name alone\n"
    "Only the archive's tail is changed, in place; an archive that cannot be\n"
    "changed safely is left as it was (exit status 3).\n";

}  // namespace

int command(const std::vector<std::string>& args, int input_fd, int output_fd, int error_fd) {
  // message_fd is thread-local; the Restore guard puts back the caller's value on every return
  // path below, the early ones included.
  const int outer_fd = message_fd;
  message_fd = error_fd;
  struct Restore {
    int fd;
    ~Restore() { message_fd = fd; }
  } restore{outer_fd};
  // Each form needs an exact word count. Anything unmatched, extra words included, prints the
  // usage on error_fd and returns 1.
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
