/*
 * Turns typed text into keys by running the real terminal decoder over an in-memory byte source,
 * and hands out queued keys in order; once empty, each call gives end and marks the script as run
 * out.
 */
#include "tests/support/scripted_keys.hpp"

namespace testsupport {

namespace {

// Bytes of a string: never waits.
class StringBytes : public video::ByteReader {
 public:
  explicit StringBytes(std::string_view s) : s_(s) {}
  // Gives -1 at the end at once, whatever wait is passed.
  int read_byte(int) override {
    if (s_.empty()) return -1;
    const int b = static_cast<unsigned char>(s_.front());
    s_.remove_prefix(1);
    return b;
  }
  bool empty() const { return s_.empty(); }

 private:
  std::string_view s_;
};

}  // namespace

void ScriptedKeys::type(std::string_view typed) {
  StringBytes bytes(typed);
  while (!bytes.empty() || bytes.holds_byte()) keys_.push_back(video::decode_key(bytes, 0));
}

video::Key ScriptedKeys::next() {
  if (keys_.empty()) {
    ran_out_ = true;
    return {video::KeyKind::end};
  }
  const video::Key k = keys_.front();
  keys_.pop_front();
  return k;
}

}  // namespace testsupport
