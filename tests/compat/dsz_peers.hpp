#pragma once
// What the DSZ tests share: DSZ run as the program it is, the caller's
// lrzsz on the far end of the cable, DSZLOG read line by line, and a node
// that hands one file to DSZ in XModem mode.
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/eventually.hpp"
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

// A node in XModem mode: pinwex, node 2 on COM2, sends the CD's
// L:\CDROM\DATA.BIN (holding `data`) from F:\TEMP2, as copy-any-format has
// it, and records it in an empty caller log.
struct XmodemNode {
  testsupport::NodeFolder node;
  const std::string data;
  const std::string caller_log = node.drive('C') + "/PCB/CALLER";
  std::string cfg;

  explicit XmodemNode(std::string bytes) : data(std::move(bytes)) {
    testsupport::make_dirs(node.drive('L') + "/CDROM");
    testsupport::make_dirs(node.drive('F') + "/TEMP2");
    testsupport::write_file(node.drive('L') + "/CDROM/DATA.BIN", data);
    testsupport::make_dirs(node.drive('C') + "/PCB");
    testsupport::write_file(caller_log, "");
    node.graphics_flag('N');
    auto lines = testsupport::NodeFolder::default_lines();
    lines[10] = "Y";  // copy any format
    cfg = node.config(lines);
  }
  // pinwex's arguments: node 2, DATA.BIN, COM2 at 38400 bps, XModem.
  std::vector<std::string> pinwex_args() const {
    return {cfg, "2", "L:\\CDROM\\DATA.BIN", "2", "38400", "O"};
  }
  // pinwex closes the port just before it logs the elapsed time: once that
  // record is there, the caller may start its receiving program.
  bool port_closed() const {
    return testsupport::eventually(
        [this] { return testsupport::read_file(caller_log).size() >= 64; },
        std::chrono::seconds(60));
  }
};

}  // namespace dsz_test
