/*
 * Drives the whole pwxsetup screen. It opens the banner, path and help windows, then walks the
 * questions table, reading each answer into Answers. After that it writes PINWEX.CFG, creates the
 * node TEMP folders and gathers the closing notes. Each question clears the shared help window and
 * writes its own help before the cursor moves to the answer's window. Windows are closed with
 * wactiv selecting each one before wclose, and the check report reaches the console only after all
 * of them are closed.
 */
#include "setup/setup_form.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dos/command.hpp"
#include "platform/dos/command_runner.hpp"
#include "platform/host/diagnostics.hpp"
#include "platform/video/window.hpp"
#include "setup/closing_notes.hpp"
#include "setup/form.hpp"
#include "setup/writer.hpp"
#include "stamper/config_check.hpp"

namespace setup {

namespace {

video::WINDOW open_window(const WindowSpec& w) {
  const video::WINDOW handle =
      video::wopen(w.top, w.left, w.bottom, w.right, w.box, w.border_attr, w.fill_attr);
  if (!w.title.empty()) video::wtitle(w.title, title_position, w.title_attr);
  return handle;
}

template <std::size_t N>
void write_labels(const std::array<Label, N>& labels) {
  for (const Label& label : labels) {
    video::wgotoxy(label.row, label.col);
    video::wprintf(label.text);
  }
}

// Each piece on its own row, so the last one does not scroll the window.
void write_help(const Question& q) {
  int row = 0;
  for (std::string_view piece : q.help) {
    if (piece.empty()) break;
    video::wgotoxy(row++, 0);
    video::wprintf(piece);
  }
}

// Leaves the windows as they are and says why on the console.
int give_up(std::string_view why) {
  host::diagnose(why);
  video::console_write(" \n");
  video::console_write(why);
  return 1;
}

// The closing notes in a window of their own where the form stood, as
// many as fit; the rest are counted on the last row.
video::WINDOW show_notes(const std::vector<std::string>& notes) {
  if (notes.empty()) return 0;
  // The notes window spans rows 4 to 19, so 14 rows lie inside its border; its bottom is then
  // moved up to fit only the rows used.
  const int fit = notes_window.bottom - notes_window.top - 1;
  const int rows = std::min(static_cast<int>(notes.size()), fit);
  WindowSpec w = notes_window;
  w.bottom = w.top + rows + 1;
  const video::WINDOW handle = open_window(w);
  video::wtextattr(notes_text_attr);
  const auto width = static_cast<std::size_t>(w.right - w.left - 1);
  for (int row = 0; row < rows; ++row) {
    std::string line = " " + notes[static_cast<std::size_t>(row)];
    // With 20 notes and 14 rows, rows 0 to 12 show notes and the last row says "..and 7 more",
    // counting the note it replaces.
    if (row == rows - 1 && notes.size() > static_cast<std::size_t>(rows)) {
      line = " ..and " + std::to_string(notes.size() - static_cast<std::size_t>(rows) + 1) +
             " more like these";
    }
    video::wgotoxy(row, 0);
    // A line wider than the window's inside, 71 columns here, is cut rather than wrapped.
    video::wprintf(line.substr(0, width));
  }
  return handle;
}

// What pinwex will make of the file just written, as `pinwex --check`
// tells it for node 1.
void show_check() {
  const std::string cfg(config_file_name);
  const stamper::CheckReport report = stamper::check_config(cfg, stamper::check_default_node);
  video::console_write("\n" + stamper::format_report(cfg, report));
}

}  // namespace

int run_form(const Prefill* prefill) {
  video::videoinit();
  video::setvparam(video::output_bios);
  dos::system_runner().run(dos::Command::builtin("cls"));

  const video::WINDOW banner = open_window(banner_window);
  for (std::size_t row = 0; row < banner_rows.size(); ++row) {
    video::wgotoxy(static_cast<int>(row), 0);
    video::wprintf(banner_rows[row]);
  }
  const video::WINDOW path = open_window(path_window);
  const video::WINDOW help = open_window(help_window);
  video::wactiv(path);
  write_labels(path_labels);

  Answers answers;
  video::WINDOW toggles = 0;
  bool first = true;
  for (const Question& q : questions) {
    // The toggles window opens only when the first toggles question is reached, so it appears
    // partway through the form.
    if (q.window == FormWindow::toggles && toggles == 0) {
      toggles = open_window(toggles_window);
      write_labels(toggles_labels);
    }
    const video::WINDOW form = q.window == FormWindow::path ? path : toggles;
    video::wactiv(help);
    // Only the first pass sets the help text attribute. Later passes clear the window in its fill
    // attribute first, so shorter help leaves nothing of the longer help behind.
    if (first) {
      video::wtextattr(help_text_attr);
    } else {
      video::wcclear(help_window.fill_attr);
    }
    write_help(q);
    video::wactiv(form);
    if (first) video::wtextattr(path_answer_attr);
    first = false;
    if (q.line == node_count_question) {
      // The node count is the first toggles question, so the toggles' answer attribute is set here
      // for it and the answers after it.
      video::wtextattr(toggles_answer_attr);
      video::wgotoxy(q.row, q.col);
      int count = 0;
      // No number typed: no count, so a single node and no directories.
      const bool got = prefill ? video::wscanf(count, longest_node_count, prefill->node_count)
                               : video::wscanf(count, longest_node_count);
      // A false wscanf leaves node_count at 0, which directory_count turns into no folders.
      if (got) answers.node_count = count;
    } else {
      const config::LineSpec& line = line_of(q);
      video::wgotoxy(q.row, q.col);
      const int limit = static_cast<int>(line.setup_limit);
      if (prefill) {
        video::wgetns(answers.typed.*line.field, limit, prefill->answers.*line.field);
      } else {
        video::wgetns(answers.typed.*line.field, limit);
      }
    }
    // Checked after every answer, so a hang-up returns before PINWEX.CFG is touched.
    if (video::input_ended()) return give_up(input_ended_text);
  }

  video::wactiv(path);
  video::wclose();
  video::wactiv(toggles);
  video::wclose();

  video::wactiv(help);
  video::wcclear(help_window.fill_attr);
  video::wprintf(creating_config_text);
  // The file is written before any folder is made, and a failed write skips folder creation
  // altogether.
  if (const host::Failure why = write_config(settings_for(answers))) {
    host::diagnose("writing PINWEX.CFG", why);
    return give_up(config_failed_text);
  }
  video::wprintf("\n");
  video::wprintf(creating_dirs_text);
  std::vector<std::string> notes =
      make_temp_directories_noting(answers.typed.td, answers.node_count);
  if (prefill) {
    for (std::string& note : cut_notes(prefill->answers)) {
      host::diagnose(note);
      notes.push_back(std::move(note));
    }
  }
  for (std::string& note : answer_notes(answers.typed)) {
    host::diagnose(note);
    notes.push_back(std::move(note));
  }
  // Notes come in this order: folders, then cut values, then answer readings.
  const video::WINDOW notes_shown = show_notes(notes);
  video::wactiv(help);

  video::wcclear(help_window.fill_attr);
  video::wprintf(" \n");
  video::wprintf(press_key_text);
  video::wait_key();

  // The notes window was opened last, so it is closed before the help window beneath it.
  if (notes_shown != 0) {
    video::wactiv(notes_shown);
    video::wclose();
    video::wactiv(help);
  }
  video::wclose();
  video::wactiv(banner);
  video::wclose();
  show_check();
  return 0;
}

}  // namespace setup
