// One key, any key: the closing prompt of pwxsetup waits on it.
#include "platform/video/kit.hpp"

namespace video {

int Kit::wait_key() {
  if (!keys_) return 1;
  keys_->begin();
  keys_->next();
  keys_->finish();
  return 0;
}

}  // namespace video
