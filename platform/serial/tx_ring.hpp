#pragma once
// The transmit ring: one producer (the program, through async_txblk) and
// one consumer (the sending thread), no lock. `head` and `tail` count
// bytes ever queued and ever taken, so full and empty never look alike.
//
// Waking the consumer: it sleeps only after seeing head == tail, and the
// producer, after publishing a block, wakes it only if tail had reached
// the old head. Both sides store then load with sequential consistency,
// so at least one of them sees the other's store: a block is never left
// waiting for a consumer that went to sleep.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace serial {

class TxRing {
 public:
  explicit TxRing(std::size_t size) : bytes_(size) {}

  std::size_t size() const { return bytes_.size(); }

  struct Push {
    bool queued = false;
    std::size_t free = 0;  // free space after the push
    bool wake = false;     // the consumer may be asleep on an empty ring
  };

  // Producer: the whole block or nothing.
  Push push(const char* block, std::size_t n) {
    const std::uint64_t h = head_.load(std::memory_order_relaxed);
    const std::uint64_t t = tail_.load(std::memory_order_acquire);
    const std::size_t used = static_cast<std::size_t>(h - t);
    if (n > size() - used) return {false, size() - used, false};
    if (n == 0) return {true, size() - used, false};
    const std::size_t at = static_cast<std::size_t>(h % size());
    const std::size_t first = std::min(n, size() - at);
    std::memcpy(bytes_.data() + at, block, first);
    std::memcpy(bytes_.data(), block + first, n - first);
    head_.store(h + n, std::memory_order_seq_cst);
    const std::uint64_t t2 = tail_.load(std::memory_order_seq_cst);
    return {true, size() - static_cast<std::size_t>(h + n - t2), t2 == h};
  }

  // Consumer: the queued bytes that lie in one piece from the tail.
  std::span<const char> front() const {
    const std::uint64_t t = tail_.load(std::memory_order_relaxed);
    const std::uint64_t h = head_.load(std::memory_order_seq_cst);
    if (h == t) return {};
    const std::size_t at = static_cast<std::size_t>(t % size());
    const std::size_t n = std::min(static_cast<std::size_t>(h - t), size() - at);
    return {bytes_.data() + at, n};
  }

  // Consumer: n bytes of front() have left.
  void pop(std::size_t n) { tail_.fetch_add(n, std::memory_order_seq_cst); }

  // Consumer (or the owner with the consumer stopped): drop everything.
  void clear() { tail_.store(head_.load(std::memory_order_seq_cst), std::memory_order_seq_cst); }

  bool empty() const {
    return head_.load(std::memory_order_seq_cst) == tail_.load(std::memory_order_seq_cst);
  }

 private:
  std::vector<char> bytes_;
  std::atomic<std::uint64_t> head_{0};
  std::atomic<std::uint64_t> tail_{0};
};

}  // namespace serial
