#pragma once
// Files opened by DOS path. Binary access is plain; text mode is emulated
// by the helpers below (writing "\n" puts CR LF on disk, reading turns
// CR LF into "\n" and stops at a ^Z, as DOS text mode did). Sharing is
// deny-none, the Linux default. Failures come back as values with errno.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/failure.hpp"

namespace dos {

enum class Mode {
  read,             // existing file, read only
  read_write,       // existing file, read and write
  append_create,    // append, created when absent
  append_existing,  // append, never created
  create_truncate,  // created or emptied, write only
};

class File {
 public:
  // Opens the file a DOS path names; nothing on failure, with why in `why`.
  // Only a regular file (or nul; for appending also a memory device such as
  // /dev/full, which never waits) is opened: a FIFO
  // or a device where a file is expected would block the program for
  // ever, so it is refused without waiting (not_regular). read_write is
  // how files are rewritten in place (dos::TailFile): a regular file only,
  // never through a symbolic link, and never one with a second name
  // (refused), which may be a master copy elsewhere.
  static std::optional<File> open(std::string_view dos_path, Mode mode, host::Failure& why);
  // The same for a host path taken as it is (no drive map, no case-blind
  // lookup): for our adapters, which are handed host paths.
  static std::optional<File> open_host(const std::string& host_path, Mode mode, host::Failure& why);

  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Current length in bytes, or -1.
  std::int64_t size() const;
  // Last modification, in seconds since 1970; nothing when unknown.
  std::optional<std::int64_t> modified_time() const;
  // Its permission bits (07777); nothing when unknown.
  std::optional<unsigned> permissions() const;
  // Reads or writes at an offset, looping over short transfers; the count
  // done, or -1 on an error before any byte moved.
  long read_at(std::int64_t offset, void* buf, std::size_t n) const;
  long write_at(std::int64_t offset, const void* buf, std::size_t n);
  // Sequential read and write (appends in the append modes).
  long read(void* buf, std::size_t n);
  long write(const void* buf, std::size_t n);
  long write(std::string_view bytes) { return write(bytes.data(), bytes.size()); }
  // Sets the length (ftruncate).
  bool truncate(std::int64_t length);
  // Takes or drops an advisory write lock on the whole file, waiting at
  // most timeout_ms; false when it could not be had in that time.
  bool lock(int timeout_ms);
  void unlock();
  // Flushes the data to the device.
  bool sync();
  int last_error() const { return last_error_; }
  // Hands the descriptor to the caller, who closes it; the File is closed.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  friend host::Failure replace_file(std::string_view dos_path, std::string_view bytes);
  explicit File(int fd) : fd_(fd) {}
  // `nul`: the path was DOS's nul, so the null device is taken as a file.
  static std::optional<File> open_at(const std::string& host_path, Mode mode, bool nul,
                                     host::Failure& why);
  int fd_ = -1;
  mutable int last_error_ = 0;  // a failed read_at records it too
};

// True when a DOS path names something that is there but is no regular
// file or folder (a FIFO, a socket, a device other than nul): a program
// handed it as a file would wait on it.
bool names_special_file(std::string_view dos_path);

// True when two host paths name the same existing file.
bool same_file(const std::string& a, const std::string& b);

// Makes `bytes` the whole contents of the file a DOS path names, created
// when absent: a new file is written beside it, flushed, and renamed over
// the name (over the file a symbolic link names, keeping the link). On any
// failure (disk full, a file-size limit, a folder or device where the file
// should be) the old file stays as it was and the new one is removed.
host::Failure replace_file(std::string_view dos_path, std::string_view bytes);

// Text-mode conversions, pure.
std::string to_dos_text(std::string_view unix_text);    // "\n" -> CR LF
std::string from_dos_text(std::string_view dos_bytes);  // CR LF -> "\n", stops at ^Z

// The whole file, as it lies or in text mode, or nothing when it cannot be
// opened or read, with why in `why`.
std::optional<std::string> read_bytes(std::string_view dos_path, host::Failure& why);
std::optional<std::string> read_text(std::string_view dos_path, host::Failure& why);

// Reads a text file line by line as fgets did: each line keeps its "\n";
// at_end() is set once a read has met the end of the file.
class TextReader {
 public:
  static std::optional<TextReader> open(std::string_view dos_path, host::Failure& why);
  // The next line (with its "\n" when it had one); empty at the end.
  std::string read_line();
  bool at_end() const { return at_end_; }
  bool failed() const { return failed_; }
  // The errno of the read that failed.
  int error() const { return file_.last_error(); }

 private:
  explicit TextReader(File f) : file_(std::move(f)) {}
  bool fill();
  File file_;
  std::string buf_;
  std::size_t pos_ = 0;
  bool at_end_ = false;
  bool failed_ = false;
  bool pending_cr_ = false;
};

}  // namespace dos
