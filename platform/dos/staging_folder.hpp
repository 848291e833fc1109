#pragma once
// A private folder where a caller's upload lands before it is judged.
// Made inside the folder the files are meant for (so that a file moves
// from it by a rename, on the same filesystem), readable by us alone, and
// removed with whatever is left in it when it is dropped or the program
// is ended by a signal. Nothing the sender names can reach an existing
// file from here: the folder starts empty.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/failure.hpp"

namespace dos {

class StagingFolder {
 public:
  // Makes one inside host folder `folder`.
  static std::optional<StagingFolder> make(const std::string& folder, host::Failure& why);

  StagingFolder(StagingFolder&& other) noexcept;
  StagingFolder& operator=(StagingFolder&&) = delete;
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  ~StagingFolder();

  const std::string& path() const { return path_; }

  struct Entry {
    std::string name;
    bool regular = false;  // a plain file with one name (not a folder, link, FIFO)
    std::int64_t size = 0;
  };
  // What is in it now, in no particular order.
  std::vector<Entry> entries() const;

  // Moves entry `name` into the destination folder as `as`, with the mode
  // a new file gets from the umask (never executable). Refused (EEXIST)
  // when the destination holds an entry of that name in any case; the
  // move itself never replaces an entry that appears meanwhile.
  host::Failure place(const std::string& name, const std::string& as);

 private:
  StagingFolder(std::string folder, std::string path)
      : folder_(std::move(folder)), path_(std::move(path)) {}
  std::string folder_;
  std::string path_;
};

}  // namespace dos
