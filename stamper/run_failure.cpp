#include "stamper/run_failure.hpp"

namespace stamper {

host::Failure failure_of(const dos::RunResult& result, const std::string& program) {
  using Kind = host::Failure::Kind;
  using Outcome = dos::RunResult::Outcome;
  if (result.ok()) return {};
  // The runner saw the failure happen (the signal, the COPY's errno and
  // file, the time limit): its account is the one kept.
  if (result.failure) return result.failure;
  // A runner that gave no cause (a test's stand-in): made from the outcome.
  switch (result.outcome) {
    case Outcome::exited:
      return host::Failure{Kind::exit_status, 0, result.status, program};
    case Outcome::not_found:
      return host::Failure{Kind::not_found, 0, 0, program};
    case Outcome::input_missing:
    case Outcome::output_failed:
      return host::Failure{Kind::open_failed, result.err, 0, program};
    case Outcome::spawn_failed:
      return host::Failure{Kind::spawn_failed, result.err, 0, program};
    case Outcome::timed_out:
      return host::Failure{Kind::timed_out, 0, result.status, program};
  }
  return host::Failure{Kind::exit_status, result.err, result.status, program};
}

}  // namespace stamper
