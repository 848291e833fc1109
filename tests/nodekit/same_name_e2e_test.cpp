// Two listed files of one name through the node's whole protocol
// (examples/node-protocol.sh): pinwex stamps each into a TEMP copy of its
// own, DSZ sends them over a null-modem cable (two ptys joined by socat)
// to the caller's lrzsz rz, and the request leaves nothing in TEMP.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/compat/dsz_peers.hpp"
#include "tests/support/node.hpp"
#include "tests/support/pty_pair.hpp"
#include "tests/support/stamping_node.hpp"

namespace {

using namespace std::chrono_literals;
using dsz_test::lines_of;
using dsz_test::random_bytes;
using testsupport::file_exists;
using testsupport::NodeFolder;
using testsupport::read_file;
using testsupport::tool;
using testsupport::write_file;

// The files of a folder by name, with their bytes.
std::map<std::string, std::string> files_in(const std::string& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    out[e.path().filename()] = read_file(e.path());
  }
  return out;
}

// Three archives named SAME.ZIP in any case, in three areas of the CD, each
// holding a document of its own: the second and third take numbered
// folders of TEMP1, and the caller receives all three under their names
// (rz -E renames the second SAME.ZIP, as a caller's program does with a
// name that arrives twice), each with its own document and the BBS's
// stamp. A folder of the sysop's in TEMP1, and a numbered name there that
// leads elsewhere, are left as they are.
TEST(SameName, EveryListedFileReachesTheCallerAsItself) {
  NodeFolder node;
  const std::string c = node.drive('C');
  const std::string l = node.drive('L');
  const std::string f = node.drive('F');
  for (const std::string& d : {c + "/PCB", f + "/TEMP1/KEEP", l + "/AREA1", l + "/AREA2",
                               l + "/AREA3", node.root() / "elsewhere"}) {
    testsupport::make_dirs(d);
  }
  write_file(c + "/PCB/CALLER", "");
  write_file(c + "/PCB/LOGO.TXT", "Downloaded from THE TEST BBS\r\n");
  write_file(c + "/PCB/AD.TXT", "THE TEST BBS\r\n");
  write_file(f + "/TEMP1/KEEP/SYSOP.TXT", "the sysop's");
  write_file(node.root() / "elsewhere/OTHER.TXT", "not the node's");
  ASSERT_EQ(::symlink((node.root() / "elsewhere").c_str(), (f + "/TEMP1/7").c_str()), 0);
  const std::map<std::string, std::string> areas = {{"AREA1", random_bytes(5000, 1)},
                                                    {"AREA2", random_bytes(7000, 2)},
                                                    {"AREA3", random_bytes(3000, 3)}};
  const std::map<std::string, std::string> archive_of = {
      {"AREA1", "SAME.ZIP"}, {"AREA2", "SAME.ZIP"}, {"AREA3", "same.zip"}};
  for (const auto& [area, doc] : areas) {
    const std::string folder = l + "/" + area;
    write_file(folder + "/" + area + ".DOC", doc);
    ASSERT_EQ(tool({"zip", "-q", "-j", archive_of.at(area), area + ".DOC"}, folder).exit_code, 0);
    std::filesystem::remove(folder + "/" + area + ".DOC");
  }
  node.graphics_flag('N');
  node.config(NodeFolder::default_lines());
  node.list("L:\\AREA1\\SAME.ZIP\r\nL:\\AREA2\\SAME.ZIP\r\nl:\\area3\\same.zip\r\n");

  testsupport::TempDir wire;
  testsupport::PtyPair cable(wire.path());
  testsupport::TempDir caller_side;
  const std::string in = caller_side / "in";
  testsupport::make_dirs(in);
  testsupport::Background rz({"socat", "-", "EXEC:rz -E -vv"}, cable.b(), in,
                             caller_side / "rz.err");

  testsupport::Process protocol;
  protocol.argv = {"/bin/sh", std::string(PINWEX_SOURCE_DIR) + "/examples/node-protocol.sh", "1",
                   "1", "PINWEX.CFG"};
  protocol.cwd = node.home();
  protocol.env = node.env();
  protocol.env["PATH"] = testsupport::program_dir() + ":/usr/bin:/bin";
  protocol.env["DOSCOM1"] = cable.a();
  protocol.env["DSZLOG"] = node.home() + "/DSZLOG";
  protocol.unset = {"COMSPEC", "PINWEX_SCREEN"};
  auto ran = std::async(std::launch::async, [&] { return testsupport::run(protocol); });
  ASSERT_EQ(ran.wait_for(120s), std::future_status::ready);
  const testsupport::Result r = ran.get();
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(rz.wait(90), 0) << read_file(caller_side / "rz.err");

  // Each entry was sent from a copy of its own.
  const std::vector<std::string> log = lines_of(read_file(node.home() + "/DSZLOG"));
  ASSERT_EQ(log.size(), 3u) << read_file(node.home() + "/DSZLOG");
  const char* const sent[] = {" F:\\TEMP1\\SAME.ZIP -1", " F:\\TEMP1\\2\\SAME.ZIP -1",
                              " F:\\TEMP1\\3\\same.zip -1"};
  for (std::size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].rfind(sent[i]), log[i].size() - std::string(sent[i]).size()) << log[i];
  }

  // Received under their own names, each its own archive, stamped.
  const std::map<std::string, std::string> received = files_in(in);
  ASSERT_EQ(received.size(), 3u);
  std::set<std::string> names, documents;
  for (const auto& [name, bytes] : received) {
    names.insert(name.substr(0, std::string("SAME.ZIP").size()));
    const std::string path = in + "/" + name;
    const std::vector<std::string> members = lines_of(tool({"unzip", "-Z1", path}).out);
    ASSERT_EQ(members.size(), 2u) << name;
    EXPECT_EQ(members[1], "AD.TXT") << name;
    const std::string area = members[0].substr(0, 5);
    documents.insert(area);
    EXPECT_EQ(tool({"unzip", "-p", path, members[0]}).out, areas.at(area)) << name;
    EXPECT_NE(tool({"unzip", "-z", path}).out.find("THE TEST BBS"), std::string::npos) << name;
  }
  EXPECT_EQ(names, (std::set<std::string>{"SAME.ZIP", "same.zip"}));
  EXPECT_TRUE(received.count("SAME.ZIP") && received.count("same.zip"));
  EXPECT_EQ(documents, (std::set<std::string>{"AREA1", "AREA2", "AREA3"}));

  // The copies are gone, numbered folders and all; the sysop's folder
  // stays, and the link went as a link, its target untouched.
  std::set<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(f + "/TEMP1")) {
    left.insert(e.path().filename());
  }
  EXPECT_EQ(left, (std::set<std::string>{"KEEP"}));
  EXPECT_EQ(read_file(f + "/TEMP1/KEEP/SYSOP.TXT"), "the sysop's");
  EXPECT_EQ(read_file(node.root() / "elsewhere/OTHER.TXT"), "not the node's");
  EXPECT_FALSE(file_exists(node.home() + "/pinwex.lst"));
}

}  // namespace
