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
  // Opens the file a DOS path names; nothing (and errno in *err) on failure.
  static std::optional<File> open(std::string_view dos_path, Mode mode, int* err = nullptr);

  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Current length in bytes, or -1.
  std::int64_t size() const;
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

 private:
  explicit File(int fd) : fd_(fd) {}
  int fd_ = -1;
  int last_error_ = 0;
};

// Text-mode conversions, pure.
std::string to_dos_text(std::string_view unix_text);    // "\n" -> CR LF
std::string from_dos_text(std::string_view dos_bytes);  // CR LF -> "\n", stops at ^Z

// The whole file read in text mode, or nothing when it cannot be opened.
std::optional<std::string> read_text(std::string_view dos_path, int* err = nullptr);

// Reads a text file line by line as fgets did: each line keeps its "\n";
// at_end() is set once a read has met the end of the file.
class TextReader {
 public:
  static std::optional<TextReader> open(std::string_view dos_path, int* err = nullptr);
  // The next line (with its "\n" when it had one); empty at the end.
  std::string read_line();
  bool at_end() const { return at_end_; }
  bool failed() const { return failed_; }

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
