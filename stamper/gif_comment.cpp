#include "stamper/gif_comment.hpp"

#include "stamper/status_screen.hpp"

namespace stamper {

// Placeholder until GIF stamping lands: the copy goes out unchanged.
void fgif(Run& run, const std::string&) {
  w1out(word_gif_unusable);
  w2out(run, label_moved);
}

}  // namespace stamper
