#pragma once
// The main of every benchmark program: one QApplication (offscreen unless a platform is set) around
// Google Benchmark, with an optional reporter that prints the program's summary figures.

#include <QApplication>

#include <benchmark/benchmark.h>

template <class Reporter = benchmark::ConsoleReporter> int runQtBenchmarks(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
