#pragma once
// The main of every benchmark program: one QApplication (offscreen unless a platform is set) around
// Google Benchmark. Benchmarks that feed a goal run in repetitions; the program's summary then
// prints its goal figures from the medians of those repetitions, so one slow run does not decide.
// What benchmarks keep across runs (views, windows) ends before the application does.
// A program whose figures compare sizes runs each size in a process of its own
// (runQtBenchmarksPerProcess), so that no size is measured with what another left behind.

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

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
// A benchmark run once (no repetitions) is kept as it is.
class Medians {
public:
    using Run = benchmark::BenchmarkReporter::Run;

    void add(const Run& run)
    {
        Figures& figures = runs_[run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args)];
        figures.time = run.GetAdjustedRealTime();
        for (const auto& [name, c] : run.counters) figures.counters[name] = c.value;
    }
    void add(const std::string& name, double time, std::map<std::string, double> counters)
    {
        runs_[name] = Figures{time, std::move(counters)};
    }
    // Real time per iteration, in the benchmark's unit.
    std::optional<double> time(const std::string& name) const
    {
        const auto it = runs_.find(name);
        if (it == runs_.end()) return std::nullopt;
        return it->second.time;
    }
    std::optional<double> counter(const std::string& name, const std::string& counterName) const
    {
        const auto it = runs_.find(name);
        if (it == runs_.end()) return std::nullopt;
        const auto c = it->second.counters.find(counterName);
        if (c == it->second.counters.end()) return std::nullopt;
        return c->second;
    }

private:
    struct Figures {
        double time = 0;
        std::map<std::string, double> counters;
    };
    std::map<std::string, Figures> runs_;
};

// The console output, keeping the median rows.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if ((run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") ||
                (run.run_type == Run::RT_Iteration && run.repetitions <= 1))
                medians.add(run);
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

namespace benchprocess {

// "function/args" of a run name as Google Benchmark writes it: the settings that follow the
// arguments (min_time:, repeats:, iterations:, real_time ...) left out.
inline std::string runKey(const QString& runName)
{
    static const QRegularExpression setting(QStringLiteral("^(min_time|min_warmup_time|repeats|iterations|threads):|^(real|manual|process)_time$"));
    QStringList kept;
    for (const QString& part : runName.split(QLatin1Char('/')))
        if (!setting.match(part).hasMatch()) kept << part;
    return kept.join(QLatin1Char('/')).toStdString();
}

// The medians (or single runs) of a JSON results file into `medians`.
inline void readResults(const QString& path, Medians& medians)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    static const QStringList notCounters{"family_index", "per_family_instance_index", "repetitions", "repetition_index",
                                         "threads", "iterations", "real_time", "cpu_time"};
    for (const QJsonValue& value : QJsonDocument::fromJson(file.readAll()).object().value("benchmarks").toArray()) {
        const QJsonObject run = value.toObject();
        const bool median = run.value("run_type").toString() == "aggregate" && run.value("aggregate_name").toString() == "median";
        const bool single = run.value("run_type").toString() == "iteration" && run.value("repetitions").toInt(1) <= 1;
        if (!median && !single) continue;
        std::map<std::string, double> counters;
        for (auto it = run.begin(); it != run.end(); ++it)
            if (it->isDouble() && !notCounters.contains(it.key())) counters[it.key().toStdString()] = it->toDouble();
        medians.add(runKey(run.value("run_name").toString()), run.value("real_time").toDouble(), std::move(counters));
    }
}

// A benchmark's name as a pattern that matches it alone: Google Benchmark reads POSIX extended
// expressions, where a bracket holds a special character literally.
inline QString escaped(const QString& name)
{
    QString pattern;
    for (const QChar c : name) {
        if (QStringLiteral(".()*+?{}|$[").contains(c)) pattern += QLatin1Char('[') + c + QLatin1Char(']');
        else pattern += c;
    }
    return pattern;
}

}  // namespace benchprocess

// Groups benchmarks by the value of their argument `name` ("side:1024"); one without it is a group of its own.
inline std::function<std::string(const std::string&)> groupByArgument(const std::string& name)
{
    return [key = name + ":"](const std::string& run) {
        const std::size_t at = run.find(key);
        return at == std::string::npos ? run : run.substr(at, run.find('/', at) - at);
    };
}

// Runs the benchmarks in groups, each group in a process of its own: this program again, filtered to
// the group's benchmarks (a --benchmark_filter given is honoured). `groupOf` names the group of a
// benchmark from its run name ("BM_Repaint/1/16384/min_time:0.500/repeats:5"). Each process prints
// its rows; the parent then prints `printGoals` with the medians of all groups.
inline int runQtBenchmarksPerProcess(int argc, char** argv, const std::function<std::string(const std::string&)>& groupOf,
                                     const std::function<void(const Medians&)>& printGoals = {})
{
    if (!qEnvironmentVariableIsEmpty("TESSARY_BENCH_GROUP")) return runQtBenchmarks(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    const QString program = QCoreApplication::applicationFilePath();
    const QStringList arguments = QCoreApplication::arguments().mid(1);

    QProcess list;
    QProcessEnvironment listing = QProcessEnvironment::systemEnvironment();
    listing.insert("TESSARY_BENCH_GROUP", "(listing)");
    list.setProcessEnvironment(listing);
    list.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    list.start(program, arguments + QStringList{"--benchmark_list_tests=true"});
    list.waitForFinished(-1);
    std::map<std::string, QStringList> groups;   // in the order of their names
    std::vector<std::string> order;
    for (const QByteArray& line : list.readAllStandardOutput().split('\n')) {
        const QString name = QString::fromUtf8(line).trimmed();
        if (name.isEmpty()) continue;
        const std::string group = groupOf(name.toStdString());
        if (!groups.count(group)) order.push_back(group);
        groups[group] << benchprocess::escaped(name);
    }

    QTemporaryDir results;
    Medians medians;
    for (const std::string& group : order) {
        std::printf("\n=== %s: a process of its own ===\n", group.c_str());
        std::fflush(stdout);
        const QString out = results.filePath(QString::number(&group - order.data()) + ".json");
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TESSARY_BENCH_GROUP", QString::fromStdString(group));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(program, arguments + QStringList{"--benchmark_filter=^(" + groups[group].join('|') + ")$",
                                                     "--benchmark_out=" + out, "--benchmark_out_format=json"});
        child.waitForFinished(-1);
        benchprocess::readResults(out, medians);
    }
    if (printGoals) {
        std::printf("\nSummary (each group in its own process; medians of %d repetitions where a benchmark repeats):\n",
                    kGoalRepetitions);
        printGoals(medians);
        std::fflush(stdout);
    }
    return 0;
}
