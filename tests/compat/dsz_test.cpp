// DSZ on Linux: how it is found. What the adapter makes of its command
// line, and its real XMODEM transfers, are in dsz_adapter_e2e_test.cpp.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <random>
#include <thread>

#include "platform/dos/command_runner.hpp"
#include "tests/compat/dsz_peers.hpp"
#include "tests/support/node.hpp"
#include "tests/support/pty_pair.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/table.hpp"

namespace {

using dsz_test::random_bytes;

using testsupport::for_each_row;
using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;
using testsupport::write_script;

TEST(DszLookup, PathFirstThenTheAdapter) {
  TempDir dir;
  testsupport::make_dirs(dir / "bin");
  {
    const testsupport::ScopedEnv path("PATH", dir / "bin");
    const std::string found = dos::find_program("DSZ");
    ASSERT_FALSE(found.empty());
    EXPECT_TRUE(std::filesystem::equivalent(found, testsupport::adapter("dsz"))) << found;
  }
  write_script(dir / "bin/Dsz", "");
  const testsupport::ScopedEnv path("PATH", dir / "bin");
  EXPECT_EQ(dos::find_program("DSZ"), dir / "bin/Dsz");
}

}  // namespace
