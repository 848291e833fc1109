/*
 * Scaffolding for running the built programs in throwaway folders. TempDir makes a private folder
 * and removes it. The file helpers write, read and test paths in it. `run` starts a program with
 * posix_spawn, feeds its input, gathers stdout and stderr together until both close, then reaps
 * it. NodeFolder keeps a TempDir holding a node folder and drive folders. `drive` records
 * DOSDRIVE_ variables in an environment map that `pinwex` hands to each run, and the config,
 * PCBOARD.SYS and list helpers write the files the node reads.
 */
#include "tests/support/node.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

// The test's own environment, copied into each child's by `run`.
extern char** environ;

namespace testsupport {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // TMPDIR when set and not empty, else /tmp; mkdtemp replaces the six X's.
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/pwxtest.XXXXXX";
  // mkdtemp writes the name into its argument, so it needs a writable, NUL-terminated copy.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // Its real path: a TMPDIR reached through a linked folder must not make
  // the programs' link rules (the diagnostics log's folders) refuse it.
  char* real = ::realpath(buf.data(), nullptr);
  // When realpath fails the mkdtemp path is kept.
  path_ = real != nullptr ? real : buf.data();
  std::free(real);
}

TempDir::~TempDir() {
  // The error_code overloads keep the destructor from throwing; failures are ignored and removal
  // goes as far as it can.
  std::error_code ec;
  // Tests may leave read-only folders behind; open them up first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

void write_file(const std::string& path, const std::string& bytes) {
  // Close-on-exec: a script written here while another thread starts a
  // program must not stay open for writing in that child, or running the
  // script fails with "Text file busy".
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // An interrupted write is retried from the same place; any other failure or a zero return
    // throws, with errno saved before close can change it.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = errno;
      ::close(fd);
      throw std::runtime_error("cannot write " + path + ": " + std::strerror(err));
    }
    done += static_cast<std::size_t>(n);
  }
  // A failing close throws as well.
  if (::close(fd) != 0)
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  // A file that cannot be opened gives an empty string rather than an error.
  ss << f.rdbuf();
  return ss.str();
}

void write_script(const std::string& path, const std::string& body) {
  write_file(path, "#!/bin/sh\n" + body);
  if (::chmod(path.c_str(), 0755) != 0)
    throw std::runtime_error("cannot make " + path + " a program");
}

bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

void make_dirs(const std::string& path) {
  // Existing folders are fine; a failure throws.
  std::filesystem::create_directories(path);
}

std::vector<std::string> folders_in(const std::string& dir) {
  std::vector<std::string> names;
  // Throws when `dir` is missing. Sorting makes the order independent of the directory's own
  // order, e.g. "a" before "a/b" before "b".
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (e.is_directory()) names.push_back(std::filesystem::relative(e.path(), dir).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

Result run(const Process& p) {
  int out_pipe[2], err_pipe[2], in_pipe[2];
  // Close-on-exec keeps these pipes out of children started elsewhere; only the ends dup2'd below
  // reach this child.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0 ||
      ::pipe2(in_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::map<std::string, std::string> env;
  // The environment is rebuilt from a map: `unset` names go first, then `p.env` entries are set,
  // so a name in both lists ends up set.
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq) env[std::string(*e, static_cast<std::size_t>(eq - *e))] = eq + 1;
  }
  for (const auto& u : p.unset) env.erase(u);
  for (const auto& [k, v] : p.env) env[k] = v;
  std::vector<std::string> env_strings;
  for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  // Copied so that posix_spawn gets non-const char pointers.
  std::vector<std::string> args = p.argv;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (p.input.empty()) {
    // A program that reads standard input sees end-of-file at once; the input pipe is still made
    // and closed.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&fa, in_pipe[0], 0);
  }
  posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err_pipe[1], 2);
  if (!p.cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, p.cwd.c_str());
  for (int fd : p.keep_fds) {
    // dup2 onto itself clears close-on-exec for the child.
    posix_spawn_file_actions_adddup2(&fa, fd, fd);
  }
  // A session of its own: the program never draws on the terminal the
  // tests were started from.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  // posix_spawn, not posix_spawnp: argv[0] must already be a path, which `tool` and `program`
  // provide.
  const int rc = ::posix_spawn(&pid, argv[0], &fa, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  ::close(in_pipe[0]);
  // The parent drops the child's ends first; otherwise end-of-file on stdout and stderr would
  // never come, because the parent would still hold writers.
  if (rc != 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    ::close(in_pipe[1]);
    throw std::runtime_error("cannot start " + p.argv[0] + ": " + std::strerror(rc));
  }
  if (!p.input.empty()) {
    // Closing the write end after this gives the child end-of-file on its input.
    [[maybe_unused]] ssize_t n = ::write(in_pipe[1], p.input.data(), p.input.size());
  }
  ::close(in_pipe[1]);

  Result r;
  // Both pipes are polled together, so a child that fills one pipe is never blocked while the
  // other is being read.
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_count = 2;
  char buf[65536];
  while (open_count > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // POLLHUP and POLLERR are taken too, so a closed pipe is read once, returns 0 and is
      // retired; poll skips a -1 descriptor.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  int status = 0;
  // Reaped only after both streams ended; waitpid is retried after EINTR.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Example: a child killed by signal 9 gives 137.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

Result tool(std::vector<std::string> argv, const std::string& cwd, const std::string& input) {
  Process p;
  p.argv = std::move(argv);
  // Example: {"diff", ...} runs /usr/bin/diff; "./x" or any name with a slash is kept as given.
  if (p.argv[0].find('/') == std::string::npos) p.argv[0] = "/usr/bin/" + p.argv[0];
  p.cwd = cwd;
  p.input = input;
  return run(p);
}

std::string program_dir() {
  const char* installed = std::getenv("PINWEX_TEST_BIN_DIR");
  // Otherwise the build's folder, from the PINWEX_BIN_DIR macro.
  return installed && *installed ? installed : PINWEX_BIN_DIR;
}
std::string program(const std::string& name) {
  return program_dir() + "/" + name;
}
std::string adapter(const std::string& name) {
  // Example: with program_dir D, adapter("x") is D/../libexec/pinwex/x.
  return program_dir() + "/../libexec/pinwex/" + name;
}

// `root_` is declared before `home_`, so the temporary folder exists when `home_` is formed from
// it.
NodeFolder::NodeFolder() : home_(root_ / "node") {
  make_dirs(home_);
  // An empty COMSPEC works as a marker: `pinwex` turns it into an unset.
  env_["COMSPEC"] = "";  // the layer runs commands itself unless a test says otherwise
}

std::string NodeFolder::drive(char letter) {
  const std::string dir = root_ / (std::string("drive_") + letter);
  make_dirs(dir);
  // The variable takes the upper-case letter, the folder the letter as given: drive('c') makes
  // drive_c and sets DOSDRIVE_C.
  env_[std::string("DOSDRIVE_") + static_cast<char>(std::toupper(letter))] = dir;
  return dir;
}

std::vector<std::string> NodeFolder::default_lines() {
  return {"Test BBS",
          "L",
          "C:\\PCB\\LOGO.TXT",
          "F:\\TEMP",
          "C:\\PCB\\CALLER",
          "N",
          "Y",
          "Y",
          "Y",
          "Y",
          "N",
          "BIOS",
          "C:\\PCB\\AD.TXT",
          "C:\\PCB\\GIFCOM.EXT",
          "handshake both pB4096 estimate 0 SPEED"};
}

std::string NodeFolder::config(const std::vector<std::string>& lines) {
  std::string bytes;
  // Every line, the last one included, ends in CR LF.
  for (const auto& l : lines) bytes += l + "\r\n";
  const std::string path = home_ + "/PINWEX.CFG";
  write_file(path, bytes);
  return path;
}

void NodeFolder::graphics_flag(char flag) {
  // 128 bytes of spaces, with only offset 11 set.
  std::string sys(128, ' ');
  sys[11] = flag;
  write_file(home_ + "/PCBOARD.SYS", sys);
}

void NodeFolder::list(const std::string& bytes) {
  write_file(home_ + "/PCBDSZ.LST", bytes);
}

Result NodeFolder::pinwex(const std::vector<std::string>& args,
                          std::map<std::string, std::string> env) {
  Process p;
  p.argv = {program("pinwex")};
  p.argv.insert(p.argv.end(), args.begin(), args.end());
  p.cwd = home_;
  p.env = env_;
  // Per-call entries override the folder's `env_` for this run only, since `env` is taken by
  // value.
  for (auto& [k, v] : env) p.env[k] = v;
  // operator[] inserts COMSPEC when missing, so both a missing and an empty value end up erased
  // and listed in `unset`, taking any COMSPEC of the test's own out of the child's environment;
  // only a non-empty value reaches the child.
  if (p.env["COMSPEC"].empty()) {
    p.env.erase("COMSPEC");
    p.unset.push_back("COMSPEC");
  }
  return run(p);
}

// A missing file reads as "".
std::string NodeFolder::read(const std::string& rel) const {
  return read_file(home_ + "/" + rel);
}

}  // namespace testsupport
