#pragma once
// The main of every benchmark program: one QApplication (offscreen unless a platform is set) around
// Google Benchmark. Benchmarks that feed a goal run in repetitions; the program's summary then
// prints its goal figures from the medians of those repetitions, so one slow run does not decide.
// What benchmarks keep across runs (views, windows) ends before the application does.

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Repetitions of a benchmark whose median goes into a goal figure.
constexpr int kGoalRepetitions = 5;

// The median of each benchmark's repetitions, by "function/args" (e.g. "BM_Repaint/0/1024",
// "BM_BrushEvent25/side:1024/zoom:1").
class Medians {
public:
    using Run = benchmark::BenchmarkReporter::Run;

    void add(const Run& run) { runs_[run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args)] = run; }
    // Real time per iteration, in the benchmark's unit.
    std::optional<double> time(const std::string& name) const
    {
        const auto it = runs_.find(name);
        if (it == runs_.end()) return std::nullopt;
        return it->second.GetAdjustedRealTime();
    }
    std::optional<double> counter(const std::string& name, const std::string& counterName) const
    {
        const auto it = runs_.find(name);
        if (it == runs_.end()) return std::nullopt;
        const auto c = it->second.counters.find(counterName);
        if (c == it->second.counters.end()) return std::nullopt;
        return c->second.value;
    }

private:
    std::map<std::string, Run> runs_;
};

// The console output, keeping the median rows.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") medians.add(run);
    }
    Medians medians;
};

// Endings to run before the application ends.
inline std::vector<std::function<void()>>& applicationEndings()
{
    static std::vector<std::function<void()>> endings;
    return endings;
}

// One T for the whole program, made on first use and destroyed before the application.
template <class T> T& untilApplicationEnds()
{
    static std::unique_ptr<T> value;
    if (!value) {
        value = std::make_unique<T>();
        applicationEndings().push_back([] { value.reset(); });
    }
    return *value;
}

// Runs the benchmarks, then `printGoals` with the medians of their repetitions.
inline int runQtBenchmarks(int argc, char** argv, const std::function<void(const Medians&)>& printGoals = {})
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (printGoals) {
        std::printf("\nSummary (medians of %d repetitions):\n", kGoalRepetitions);
        printGoals(reporter.medians);
        std::fflush(stdout);
    }
    for (auto it = applicationEndings().rbegin(); it != applicationEndings().rend(); ++it) (*it)();
    applicationEndings().clear();
    benchmark::Shutdown();
    return 0;
}
