#pragma once
// One file of the download request, as every stage of its route sees it:
// built once from its list line (or argument 3) and never changed after.
#include <string>

#include "stamper/run.hpp"
#include "stamper/temp_folders.hpp"

namespace stamper {

struct ListedFile {
  std::string listed;            // the line as it came, line end and all
  std::string path;              // where the file lies: the line without trailing blanks
  std::string name;              // its file-name part: what follows the last "\" or "/"
  bool matched = false;          // on a matched drive, so routed rather than passed through
  std::string temp_folder;       // the folder its TEMP copy goes into
  bool numbered_folder = false;  // temp_folder is a numbered one of TEMP's, made by the copy
  std::string copy;              // its TEMP copy: temp_folder, then the name
  // Where the file is when routing takes it, and so where it is sent
  // from when its route passes it on unchanged: its TEMP copy when the
  // list copies every matched file first, else where it lies. A route
  // that stamps sends `copy`; one whose copy failed sends `path`.
  std::string passed_from;
};

// The entry for one line of a run's list; `folders` hands out the TEMP
// folders of the run's copies. The drive test reads the line as it came:
// its first character is the drive letter.
ListedFile listed_file(const Run& run, std::string line, TempFolders& folders);

// The entry of a run's only file.
inline ListedFile listed_file(const Run& run, std::string line) {
  TempFolders folders;
  return listed_file(run, std::move(line), folders);
}

}  // namespace stamper
