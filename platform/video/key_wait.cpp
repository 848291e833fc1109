// What pwxsetup asks of the keys beyond its input fields: one key, any
// key, for its closing prompt, and whether the keys have run out.
#include "platform/video/kit.hpp"

namespace video {

int Kit::wait_key() {
  if (!keys_) return 1;
  keys_->begin();
  keys_->next();
  keys_->finish();
  return 0;
}

bool Kit::input_ended() const {
  return keys_ == nullptr || keys_->ended();
}

}  // namespace video
