#pragma once
// Keys given in advance, for the window kit's input fields: a KeySource
// that hands them out in order and then `end`.
#include <deque>
#include <initializer_list>
#include <string_view>

#include "platform/video/keys.hpp"

namespace testsupport {

class ScriptedKeys : public video::KeySource {
 public:
  ScriptedKeys() = default;
  explicit ScriptedKeys(std::initializer_list<video::Key> keys) : keys_(keys) {}
  // The bytes of `typed` as a terminal would send them, decoded by
  // video::decode_key (an Esc followed by "[" or "O" starts a sequence; any
  // other byte after an Esc is a key of its own).
  void type(std::string_view typed);
  void push(video::Key key) { keys_.push_back(key); }
  video::Key next() override;
  bool ended() const override { return ran_out_; }

 private:
  std::deque<video::Key> keys_;
  bool ran_out_ = false;
};

}  // namespace testsupport
