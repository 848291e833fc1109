#include "stamper/run_failure.hpp"

namespace stamper {

dos::Failure failure_of(const dos::RunResult& result, const std::string& program) {
  using Kind = dos::Failure::Kind;
  using Outcome = dos::RunResult::Outcome;
  if (result.ok()) return {};
  switch (result.outcome) {
    case Outcome::exited:
      return dos::Failure{Kind::exit_status, 0, result.status, program};
    case Outcome::not_found:
      return dos::Failure{Kind::not_found, 0, 0, program};
    case Outcome::input_missing:
    case Outcome::output_failed:
      return dos::Failure{Kind::open_failed, result.err, 0, program};
    case Outcome::spawn_failed:
      return dos::Failure{Kind::spawn_failed, result.err, 0, program};
    case Outcome::timed_out:
      return dos::Failure{Kind::timed_out, 0, result.status, program};
  }
  return dos::Failure{Kind::exit_status, result.err, result.status, program};
}

}  // namespace stamper
