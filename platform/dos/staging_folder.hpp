#pragma once
// A private folder where a caller's upload lands before it is judged.
// Made inside the folder the files are meant for (so that a file moves
// from it by a rename, on the same filesystem), readable by us alone, and
// removed with whatever is left in it when it is dropped or the program
// is ended by a signal. Nothing the sender names can reach an existing
// file from here: the folder starts empty.
//
// Its name holds the process that made it (".dsz-upload-PID-XXXXXX"), and
// that process holds a lock on it. A program killed outright (SIGKILL)
// leaves it behind: the next one made in the same folder removes each
// such folder of our user once its maker is gone and nothing holds its
// lock.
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
  StagingFolder(std::string folder, std::string path, int lock)
      : folder_(std::move(folder)), path_(std::move(path)), lock_(lock) {}
  std::string folder_;
  std::string path_;
  int lock_ = -1;  // the folder, open and locked while in use
};

}  // namespace dos
