#pragma once
// The screen benchmark's baseline, a naive writer: whenever the kit sends
// what an operation changed, every cell the program ever drew is sent
// instead, through a writer of its own. Put between a Kit (DIRECT output)
// and the sink that counts.
#include <cstddef>

#include "platform/video/screen.hpp"
#include "platform/video/terminal_writer.hpp"

namespace bench {

class FullRedrawSink : public video::Sink {
 public:
  FullRedrawSink(video::Sink& out, bool monochrome) : out_(out), writer_(monochrome) {}

  // The screen whose drawn cells are sent again: the kit's. Until it is
  // given, what the kit sends passes as it is.
  void redraw(const video::Screen& screen) { screen_ = &screen; }

  void write(const char* data, std::size_t size) override {
    if (!screen_) {
      out_.write(data, size);
      return;
    }
    // A screen of the same cells, all of them changed.
    video::Screen all(screen_->rows());
    for (int r = 0; r < screen_->rows(); ++r) {
      for (int c = 0; c < video::Screen::cols; ++c) {
        const video::CellState state = screen_->state(r, c);
        if (state != video::CellState::untouched) all.restore(r, c, screen_->at(r, c), state);
      }
    }
    writer_.render(all);
    writer_.place_cursor(screen_->cursor());
    writer_.reset_attribute();
    writer_.flush(out_);
  }

 private:
  video::Sink& out_;
  video::TerminalWriter writer_;
  const video::Screen* screen_ = nullptr;
};

}  // namespace bench
