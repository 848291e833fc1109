#pragma once
// A dos::CommandRunner for tests: records every command (its text and
// its own environment) and hands it to the system runner, unless the
// test made that program fail without running.
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/command_runner.hpp"
#include "platform/dos/host_path.hpp"

namespace testsupport {

class RecordingRunner final : public dos::CommandRunner {
 public:
  struct Call {
    std::string text;
    std::vector<std::pair<std::string, std::string>> environment;
    int time_limit_s = 0;  // what the stamper asked for
  };

  host::Failure run(const dos::Command& command, int time_limit_s = 0) override {
    calls.push_back({command.text(), command.environment(), time_limit_s});
    if (time_limit_override_s) time_limit_s = *time_limit_override_s;
    bool fails = failing_calls.count(calls.size() - 1) > 0;
    for (const std::string& name : failing) {
      fails = fails || dos::same_name_ignoring_case(command.name(), name);
    }
    // As the program would have ended, had it run and failed.
    if (fails) return host::Failure{host::Failure::Kind::exit_status, 0, 7, command.name()};
    return dos::system_runner().run(command, time_limit_s);
  }

  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const Call& c : calls) out.push_back(c.text);
    return out;
  }

  std::vector<Call> calls;
  std::set<std::string> failing;             // programs that fail without running
  std::set<std::size_t> failing_calls;       // calls (from 0) that fail without running
  std::optional<int> time_limit_override_s;  // a short limit in place of the real one
};

}  // namespace testsupport
