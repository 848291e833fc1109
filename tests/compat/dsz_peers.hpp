#pragma once
// What the DSZ tests share: DSZ run as the program it is, the caller's
// lrzsz on the far end of the cable, and DSZLOG read line by line.
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/node.hpp"
#include "tests/support/pty_pair.hpp"

namespace dsz_test {

inline std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(gen() & 0xFF);
  return out;
}

// The lines that are not empty, without a CR before the LF.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (!l.empty()) out.push_back(l);
  }
  return out;
}

// A line's words.
inline std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string f; in >> f;) out.push_back(f);
  return out;
}

// The caller's lrzsz on the far end of the cable, behind a relay: on its
// way out lrzsz flushes its terminal, which on a pty would drop its last
// answer before the node has read it.
inline std::unique_ptr<testsupport::Background> caller(const std::string& command,
                                                       const std::string& device,
                                                       const std::string& folder) {
  return std::make_unique<testsupport::Background>(
      std::vector<std::string>{"socat", "-", "EXEC:" + command}, device, folder,
      folder + "/../caller.err");
}

inline testsupport::Result run_dsz(const std::vector<std::string>& args,
                                   std::map<std::string, std::string> env,
                                   const std::string& cwd = {}) {
  testsupport::Process p;
  p.argv = {testsupport::adapter("dsz")};
  p.argv.insert(p.argv.end(), args.begin(), args.end());
  p.env = std::move(env);
  p.cwd = cwd;
  return testsupport::run(p);
}

}  // namespace dsz_test
