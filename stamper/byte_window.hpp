#pragma once
// A read-ahead window over a store of bytes read by offset (a file, or a
// string in tests). Reading a large picture through it keeps memory at one
// window whatever the picture's size; reads that move forward mostly hit
// the window and cost no call.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace stamper {

class ByteWindow {
 public:
  // Reads up to n bytes at an offset into buf; the count read, or -1.
  using Fill = std::function<long(std::int64_t offset, std::uint8_t* buf, std::size_t n)>;

  ByteWindow(std::int64_t size, Fill fill, std::size_t capacity = 256 * 1024)
      : size_(size), fill_(std::move(fill)), buf_(capacity == 0 ? 1 : capacity) {}

  std::int64_t size() const { return size_; }

  // The byte at `offset`, or -1 when it lies outside the store or cannot
  // be read (failed() then tells the two apart).
  int at(std::int64_t offset) {
    if (offset >= start_ && offset < start_ + static_cast<std::int64_t>(len_)) {
      return buf_[static_cast<std::size_t>(offset - start_)];
    }
    return load(offset) ? buf_[0] : -1;
  }

  // The bytes from `offset` to the end of the window holding it; empty at
  // the end of the store or on a read failure.
  const std::uint8_t* span(std::int64_t offset, std::size_t* count) {
    if (!(offset >= start_ && offset < start_ + static_cast<std::int64_t>(len_)) && !load(offset)) {
      *count = 0;
      return nullptr;
    }
    const auto skip = static_cast<std::size_t>(offset - start_);
    *count = len_ - skip;
    return buf_.data() + skip;
  }

  // A read of the store failed; what was reported since is not to be trusted.
  bool failed() const { return failed_; }

 private:
  bool load(std::int64_t offset) {
    if (offset < 0 || offset >= size_ || failed_) return false;
    const std::int64_t left = size_ - offset;
    const std::size_t want = left < static_cast<std::int64_t>(buf_.size())
                                 ? static_cast<std::size_t>(left)
                                 : buf_.size();
    const long got = fill_(offset, buf_.data(), want);
    if (got <= 0) {
      // The store said it holds these bytes: a short store is a failure too.
      failed_ = true;
      len_ = 0;
      return false;
    }
    start_ = offset;
    len_ = static_cast<std::size_t>(got);
    return true;
  }

  std::int64_t size_ = 0;
  Fill fill_;
  std::vector<std::uint8_t> buf_;
  std::int64_t start_ = 0;
  std::size_t len_ = 0;
  bool failed_ = false;
};

}  // namespace stamper
