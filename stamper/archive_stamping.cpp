#include "stamper/archive_stamping.hpp"

#include "stamper/status_screen.hpp"

namespace stamper {

// Placeholder until archive stamping lands: the copy goes out unchanged,
// and the screen says so rather than claiming a stamp.
void fzip(Run& run, const std::string&) {
  w1out(word_stamp_failed);
  w2out(run, label_moved);
}

void farj(Run& run, const std::string&) {
  w1out(word_stamp_failed);
  w2out(run, label_moved);
}

}  // namespace stamper
