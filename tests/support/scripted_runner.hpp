#pragma once
// A dos::CommandRunner for route tests that runs nothing: each command is
// recorded and answered from a script, by its place among the calls or by
// its program, with the cause a real run would give. A scripted step may
// also change files first, as the program would have (an archiver that
// damages the archive before it fails). Unscripted commands succeed.
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/command_runner.hpp"
#include "platform/dos/host_path.hpp"

namespace testsupport {

class ScriptedRunner final : public dos::CommandRunner {
 public:
  struct Step {
    host::Failure answer;                             // none: the command succeeds
    std::function<void(const dos::Command&)> acts{};  // what it does to the files first
  };
  struct Call {
    std::string text;
    std::vector<std::pair<std::string, std::string>> environment;
    int time_limit_s = 0;
  };

  host::Failure run(const dos::Command& command, int time_limit_s = 0) override {
    const std::size_t index = calls.size();
    calls.push_back({command.text(), command.environment(), time_limit_s});
    const Step* step = nullptr;
    if (const auto it = by_call.find(index); it != by_call.end()) {
      step = &it->second;
    } else {
      for (const auto& [program, scripted] : by_program) {
        if (dos::same_name_ignoring_case(command.name(), program)) step = &scripted;
      }
    }
    if (step == nullptr) return {};
    if (step->acts) step->acts(command);
    return step->answer;
  }

  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const Call& c : calls) out.push_back(c.text);
    return out;
  }

  std::map<std::size_t, Step> by_call;     // calls counted from 0
  std::map<std::string, Step> by_program;  // the program's name, any case
  std::vector<Call> calls;
};

}  // namespace testsupport
