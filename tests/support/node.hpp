#pragma once
// Test support: a fresh temporary folder per test, files in it, and the
// built programs run in it as a BBS node would run them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace testsupport {

// A temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

void write_file(const std::string& path, const std::string& bytes);
// Writes a shell script, "#!/bin/sh" and then `body`, to `path` as a program.
void write_script(const std::string& path, const std::string& body);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
void make_dirs(const std::string& path);
// The folders below `dir`, at every depth, by their paths from it, sorted.
std::vector<std::string> folders_in(const std::string& dir);

struct Result {
  int exit_code = -1;  // 128 + signal when killed
  std::string out;     // standard output
  std::string err;     // standard error
};

struct Process {
  std::vector<std::string> argv;           // argv[0] is the program's path
  std::string cwd;                         // empty: the test's own
  std::map<std::string, std::string> env;  // added to (or replacing) the test's environment
  std::vector<std::string> unset;          // removed from the environment
  std::string input;                       // standard input; "" is /dev/null
  std::vector<int> keep_fds;               // descriptors the child inherits as they are
};

// Runs a program to its end and captures its output.
Result run(const Process& p);
// Runs a tool, by its path or by name from /usr/bin, in `cwd` (the test's
// own when empty) with `input` on its standard input, to its end.
Result tool(std::vector<std::string> argv, const std::string& cwd = {},
            const std::string& input = {});

// Where the programs under test lie: the build's bin/, or the folder
// PINWEX_TEST_BIN_DIR names (installed programs).
std::string program_dir();
// Path of a program under test: <program_dir>/<name>, or the adapter
// <name> beside them (../libexec/pinwex, as installed and as built).
std::string program(const std::string& name);
std::string adapter(const std::string& name);

// A BBS node laid out in a temporary folder: drive folders mapped by
// DOSDRIVE_<L>, a node folder to run in, PINWEX.CFG and PCBOARD.SYS.
class NodeFolder {
 public:
  NodeFolder();
  // Maps drive `letter` to a fresh folder and returns that folder.
  std::string drive(char letter);
  // The node's working folder (current directory of pinwex).
  const std::string& home() const { return home_; }
  // Writes PINWEX.CFG (CR LF lines) in the node folder; returns its path.
  std::string config(const std::vector<std::string>& lines);
  // The default settings of a test node, one per line (15 lines).
  static std::vector<std::string> default_lines();
  void graphics_flag(char flag);  // writes PCBOARD.SYS with the flag at offset 11
  void list(const std::string& pcbdsz_bytes);
  Result pinwex(const std::vector<std::string>& args, std::map<std::string, std::string> env = {});
  std::string read(const std::string& rel) const;  // a file of the node folder
  std::map<std::string, std::string>& env() { return env_; }
  const TempDir& root() const { return root_; }

 private:
  TempDir root_;
  std::string home_;
  std::map<std::string, std::string> env_;
};

}  // namespace testsupport
