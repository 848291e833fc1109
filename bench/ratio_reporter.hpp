#pragma once
// Google Benchmark reporter that also prints every figure as a ratio
// against a baseline measured in the same run: a benchmark named
// "X/baseline" (or any name ending in "/baseline") is the baseline of
// every other benchmark whose name starts with the same "X/".
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace benchratio {

class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.iterations == 0) continue;
      times_.emplace_back(r.benchmark_name(), r.GetAdjustedRealTime());
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::map<std::string, double> base;
    for (const auto& [name, t] : times_) {
      const auto at = name.rfind("/baseline");
      if (at != std::string::npos) base[name.substr(0, name.find('/'))] = t;
    }
    std::printf("\n%-50s %10s\n", "ratio against the baseline of the same run", "x");
    for (const auto& [name, t] : times_) {
      const auto group = base.find(name.substr(0, name.find('/')));
      if (group == base.end() || name.find("/baseline") != std::string::npos) continue;
      std::printf("%-50s %10.2f\n", name.c_str(), t / group->second);
    }
  }

 private:
  std::vector<std::pair<std::string, double>> times_;
};

inline int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace benchratio
