// How long a closed program takes to end: a series of EXIT_BENCH_SETS (300) 16-bit images of
// 3000 x 2500 with two references each is loaded into the extension's window inside a host window,
// as the host program shows it, and stepped through so that the decoded sets fill the memory budget;
// then the host window is closed. A child process does this, ending as the host program ends; this
// program measures from the close until the child has ended (the system's clock, shared by both).
// Rounds alternate A B B A with the series: A ends with an ordinary exit after the window is destroyed, B
// as the host program ends (app::endProcessLeavingMemory); a last round E with an empty window.
//
//   bench_ExitTimeBench         EXIT_BENCH_SETS, EXIT_BENCH_WIDTH, EXIT_BENCH_HEIGHT make it smaller
//   goal: the process ends within 0.3 s of the window closing

#include "BenchSeriesFiles.h"
#include "app/ProcessEnd.h"
#include "window/Abrenn.h"
#include "window/Brevant.h"

#include "host/kit/AppContext.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr const char* kChildVariable = "EXIT_BENCH_CHILD_FOLDER";
const int kSets = envInt("EXIT_BENCH_SETS", 300);
const int kWidth = envInt("EXIT_BENCH_WIDTH", 3000);
const int kHeight = envInt("EXIT_BENCH_HEIGHT", 2500);

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

QStringList seriesFiles(const QString& folder, const char* sub)
{
    QStringList files;
    for (int i = 0; i < kSets; ++i)
        files.append(QDir(folder).filePath(QStringLiteral("%1/%2.tif").arg(QLatin1String(sub)).arg(i, 4, 10, QLatin1Char('0'))));
    return files;
}

// The child, built as the host program builds its window. With a folder, its series is loaded and
// stepped through; prints "closing <ns>" as the host window is closed, and ends as the host program
// does once its event loop returns.
int runChild(int argc, char** argv, const QString& folder)
{
    QApplication app(argc, argv);
    host::AppContext* context = host::AppContext::createDefault(&app);
    auto extension = std::make_unique<tessary::TessaryExtension>();
    extension->app_context = context;
    auto host = std::make_unique<QMainWindow>();
    QMainWindow& hostWindow = *host;
    hostWindow.resize(1400, 900);
    QWidget* widget = extension->create_widget(&hostWindow, {{QStringLiteral("theme"), QStringLiteral("dark")}});
    widget->setWindowFlags(Qt::Widget);
    hostWindow.setCentralWidget(widget);
    context->set_main_window(&hostWindow);
    hostWindow.show();
    auto* window = qobject_cast<tessary::BrevantClass*>(widget);
    for (int turn = 0; turn < 20 && window->current_step < 7; ++turn) QCoreApplication::processEvents();
    if (folder != QLatin1String("-")) {
        window->_prepare_and_load_file_lists(seriesFiles(folder, "img"), seriesFiles(folder, "ref1"), seriesFiles(folder, "ref2"));
        finishBackgroundLoad(*window);
        // A walk through the series, as a user reads it: the sets shown fill the budget.
        for (int i = 1; i < kSets; ++i) {
            window->onNextImage();
            QCoreApplication::processEvents();
        }
        for (int turn = 0; turn < 50; ++turn) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    std::printf("resident %.0f\n", statusMB("VmRSS:"));
    QTimer::singleShot(0, &hostWindow, [&hostWindow] {
        std::printf("closing %lld\n", static_cast<long long>(nowNs()));
        std::fflush(stdout);
        hostWindow.close();
    });
    const int code = QApplication::exec();
    std::printf("closed %lld\n", static_cast<long long>(nowNs()));
    host.reset();   // the host program's window goes before it ends
    std::printf("destroyed %lld\n", static_cast<long long>(nowNs()));
    std::fflush(stdout);
    if (qEnvironmentVariableIsSet("EXIT_BENCH_PLAIN_EXIT")) return code;   // for comparison: an ordinary exit
    app::endProcessLeavingMemory(code);
}

struct Ending {
    double closeMs = -1, destroyedMs = -1, endMs = -1, residentMB = 0;
};

Ending measureOne(const QString& folder, bool plainExit)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), folder);
    if (plainExit) env.insert(QStringLiteral("EXIT_BENCH_PLAIN_EXIT"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    child.waitForStarted(-1);
    // The child's end is taken as the moment its exit is seen: waitForFinished polls nothing.
    child.waitForFinished(-1);
    const std::int64_t ended = nowNs();
    Ending e;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.trimmed().split(' ');
        if (words.size() != 2) continue;
        if (words[0] == "closing") e.endMs = static_cast<double>(ended - words[1].toLongLong()) / 1e6;
        if (words[0] == "closed" && e.endMs >= 0) e.closeMs = e.endMs - static_cast<double>(ended - words[1].toLongLong()) / 1e6;
        if (words[0] == "destroyed" && e.endMs >= 0)
            e.destroyedMs = e.endMs - static_cast<double>(ended - words[1].toLongLong()) / 1e6;
        if (words[0] == "resident") e.residentMB = words[1].toDouble();
    }
    return e;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsEmpty(kChildVariable)) return runChild(argc, argv, qEnvironmentVariable(kChildVariable));
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    for (const char* sub : {"img", "ref1", "ref2"}) {
        QDir(dir.path()).mkpath(QString::fromLatin1(sub));
        const QStringList files = seriesFiles(dir.path(), sub);
        for (int i = 0; i < kSets; ++i) writeRampTiff16(files[i], kWidth, kHeight, i + (sub[0] == 'i' ? 0 : sub[3] == '1' ? 1000 : 2000));
    }
    std::printf("from the close of the host window to the end of the process; %d sets of %d x %d 16-bit images with two "
                "references each; A: an ordinary exit once the window is destroyed, B: the host program's end; "
                "E: an empty window, ending as the host program does\n", kSets, kWidth, kHeight);
    for (const char round : {'A', 'B', 'B', 'A', 'E'}) {
        const Ending e = measureOne(round == 'E' ? QStringLiteral("-") : dir.path(), round == 'A');
        std::printf("  %c: resident %.0f MB at the close; the window closed in %.0f ms and was destroyed %.0f ms after the close; "
                    "the process ended %.0f ms after the close (goal <= 300)\n",
                    round, e.residentMB, e.closeMs, e.destroyedMs, e.endMs);
        std::fflush(stdout);
    }
    return 0;
}
