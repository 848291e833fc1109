#include "stamper/status_screen.hpp"

#include "stamper/console.hpp"
#include "stamper/download_list.hpp"

namespace stamper {

// Placeholder until the window kit lands: the screen steps do nothing but
// keep their order, and w2out still lists the file.
void draw_status_screen(const Run&) {}
void fill_panel(const Run&) {}
void perform(int) {}
void w1out(int tag) {
  if (status_probe) status_probe('w', tag);
}
void w2out(Run& run, int tag) {
  if (status_probe) status_probe('l', tag);
  pwx(run);
}
void show_file_name(const std::string&) {}
void show_total(int) {}
void end_single_run() { console("\n\n"); }

}  // namespace stamper
