/*
 * Builds the lines of the closing screen's notes. answer_notes compares each typed toggle and the
 * screen-write answer with how the shared config meaning reads them. make_temp_directories_noting
 * creates one TEMP folder per node and reports each one still missing. Both return plain strings
 * in order, and the caller diagnoses and shows them.
 */
#include "setup/closing_notes.hpp"

#include <cctype>
#include <cerrno>
#include <cstring>

#include "common/config_meaning.hpp"
#include "common/node_temp.hpp"
#include "platform/dos/directory.hpp"
#include "platform/dos/path_check.hpp"
#include "platform/host/diagnostics.hpp"
#include "setup/writer.hpp"

namespace setup {

namespace {

struct Toggle {
  const char* label;
  std::string config::Settings::*field;
};

// Walked in this order, so the notes follow the toggles as they stand on the form; each entry
// reaches its answer through a member pointer into Settings.
constexpr Toggle toggles[] = {
    {".ARJ Format Support", &config::Settings::as}, {".GIF Format Support", &config::Settings::gs},
    {".ZIP Format Support", &config::Settings::zs}, {"AD File Insertion", &config::Settings::ad},
    {"Copy ANY Format", &config::Settings::cc},
};

}  // namespace

std::vector<std::string> answer_notes(const config::Settings& typed) {
  std::vector<std::string> notes;
  for (const Toggle& t : toggles) {
    const std::string& value = typed.*t.field;
    if (config::plain_toggle(value)) continue;
    notes.push_back(std::string(t.label) + " \"" + value + "\" is read as " +
                    (config::toggle_on(value) ? "Y (on)" : "N (off)"));
  }
  if (!config::plain_screen_mode(typed.vm)) {
    notes.push_back("Screen Writes \"" + typed.vm + "\" is read as " +
                    (config::direct_video(typed.vm) ? "DIRECT" : "BIOS"));
  }
  return notes;
}

std::vector<std::string> make_temp_directories_noting(const std::string& td, long node_count) {
  std::vector<std::string> notes;
  const long count = directory_count(node_count);
  for (long node = 1; node <= count; ++node) {
    const std::string dir = node_temp::directory(td, std::to_string(node));
    // One that was there already is as good as one made now.
    host::Failure why = dos::make_directory(dir);
    if (!why || dos::is_directory(dir)) continue;
    // make_directory gives EEXIST when something already holds the name, but is_directory has just
    // said it is no folder, so the note reports that the name is not a directory rather than that
    // it exists.
    if (why.error == EEXIST) why.error = ENOTDIR;  // a file holds the name
    host::diagnose("creating the TEMP folder " + dir, why);
    std::string line = dir + " not created: ";
    // For a folder such as "q:\TEMP1" the line names drive q: and the variable DOSDRIVE_Q, with
    // the letter upper-cased.
    if (why.kind == host::Failure::Kind::unmapped_drive) {
      line += std::string("drive ") + dir.substr(0, 2) + " is not mapped (DOSDRIVE_" +
              static_cast<char>(std::toupper(static_cast<unsigned char>(dir[0]))) + " not set)";
    } else {
      line += std::strerror(why.error);
    }
    notes.push_back(line);
  }
  return notes;
}

}  // namespace setup
