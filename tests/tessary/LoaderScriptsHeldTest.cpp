// Loader scripts that never return, through the real window and Settings dialog, each in a process of
// its own (tests/loader_child): an endless Python loop, an endless call inside C code that never lets
// the GIL go, and a 30 s system call, in the first set's loader, in set 3's, at import and in the
// label loader that Discard has read the maps again. The window
// keeps serving events (its longest stall is measured with a 10 ms timer), a new load and a close
// work, and the process exits. Also Python started with empty and relative PYTHONPATH entries in a
// working folder of hostile files.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

namespace {

struct ChildRun {
    bool finished = false;
    int exitCode = -1;
    QString output;
    QMap<QString, QString> values;   // "<name> <value>" lines
    qint64 endedAt = 0;              // monotonic clock (ms) once the process had ended
};

ChildRun runChild(const QString& scenario, const QString& work, const QProcessEnvironment& environment,
                  const QString& workingFolder = {})
{
    QProcess child;
    child.setProgram(QStringLiteral(LOADER_SCENARIO_CHILD));
    child.setArguments({scenario, work});
    child.setProcessEnvironment(environment);
    if (!workingFolder.isEmpty()) child.setWorkingDirectory(workingFolder);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start();
    ChildRun run;
    run.finished = child.waitForFinished(90000);
    QElapsedTimer clock;
    clock.start();
    run.endedAt = clock.msecsSinceReference();
    if (!run.finished) {
        child.kill();
        child.waitForFinished();
    }
    run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    run.output = QString::fromUtf8(child.readAllStandardOutput());
    for (const QString& line : run.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype blank = line.indexOf(QLatin1Char(' '));
        if (blank > 0 && line.left(blank) != QLatin1String("failed")) run.values.insert(line.left(blank), line.mid(blank + 1));
    }
    return run;
}

QProcessEnvironment plainEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("PYTHONPATH"));
    return environment;
}

void writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

class LoaderScriptsHeld : public testing::TestWithParam<const char*> {};

TEST_P(LoaderScriptsHeld, TheWindowServesANewLoadAndClosesAndTheProcessExits)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const ChildRun run = runChild(QString::fromLatin1(GetParam()), work.path(), plainEnvironment());
    ASSERT_TRUE(run.finished) << "the process did not end:\n" << run.output.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    const qint64 stall = run.values.value(QStringLiteral("stall_ms"), QStringLiteral("-1")).toLongLong();
    const qint64 close = run.values.value(QStringLiteral("close_ms"), QStringLiteral("-1")).toLongLong();
    const qint64 exit = run.endedAt - run.values.value(QStringLiteral("returning"), QStringLiteral("0")).toLongLong();
    std::cout << GetParam() << ": longest event-loop stall " << stall << " ms, close " << close << " ms, exit "
              << exit << " ms after main returned" << std::endl;
    EXPECT_GE(stall, 0);
    EXPECT_LE(stall, 100) << run.output.toStdString();
    EXPECT_GE(close, 0);
    EXPECT_LE(close, 1000) << run.output.toStdString();
    // Nothing waits for the held thread at exit (no interpreter shutdown, no join).
    EXPECT_LE(exit, 2000) << run.output.toStdString();
    if (QString::fromLatin1(GetParam()).endsWith(QLatin1String("import")))
        EXPECT_TRUE(run.values.contains(QStringLiteral("settings_filled_ms"))) << run.output.toStdString();
}

// What the import box says of a script's top level that runs over its time limit: one in Python
// code is stopped; one inside C code cannot be, says so, and a load through a loader then says at
// once that Python is held instead of waiting for good.
TEST(LoaderScriptsHeldMessages, TheImportAndTheLoadAfterItSayWhatHappened)
{
    for (const char* scenario : {"python-import", "c-import"}) {
        SCOPED_TRACE(scenario);
        QTemporaryDir work;
        ASSERT_TRUE(work.isValid());
        const ChildRun run = runChild(QString::fromLatin1(scenario), work.path(), plainEnvironment());
        ASSERT_TRUE(run.finished) << run.output.toStdString();
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        const QString message = run.values.value(QStringLiteral("import_message"));
        std::cout << scenario << ": " << message.toStdString() << std::endl;
        EXPECT_TRUE(message.contains(QLatin1String("b_hangs_at_import.py: the script did not finish importing within 1.5 s")))
            << message.toStdString();
        if (QLatin1String(scenario) == QLatin1String("python-import")) {
            EXPECT_TRUE(message.contains(QLatin1String("and was stopped"))) << message.toStdString();
            continue;
        }
        EXPECT_FALSE(message.contains(QLatin1String("was stopped"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String("cannot be stopped: it holds Python inside C code"))) << message.toStdString();
        const QString told = run.values.value(QStringLiteral("held_load_message"));
        std::cout << "  then a load: " << told.toStdString() << " (after "
                  << run.values.value(QStringLiteral("held_load_told_ms")).toStdString() << " ms)" << std::endl;
        EXPECT_TRUE(told.contains(QLatin1String("Python is held"))) << told.toStdString();
        EXPECT_LE(run.values.value(QStringLiteral("held_load_told_ms"), QStringLiteral("99999")).toLongLong(), 1000);
    }
}

// A label loader that never returns (in Python code, or inside C code holding the GIL) when Discard
// has an image's maps read again: three Discards in a row, each with the event loop served.
TEST(LoaderScriptsHeldDiscard, DiscardNeverWaitsForTheLabelLoader)
{
    for (const char* scenario : {"python-discard", "c-discard"}) {
        SCOPED_TRACE(scenario);
        QTemporaryDir work;
        ASSERT_TRUE(work.isValid());
        const ChildRun run = runChild(QString::fromLatin1(scenario), work.path(), plainEnvironment());
        ASSERT_TRUE(run.finished) << run.output.toStdString();
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        std::cout << scenario << ": longest event-loop stall on Discard";
        for (int round = 1; round <= 3; ++round) {
            const qint64 stall =
                run.values.value(QStringLiteral("discard_stall_ms_%1").arg(round), QStringLiteral("-1")).toLongLong();
            std::cout << " " << stall << " ms";
            EXPECT_GE(stall, 0) << run.output.toStdString();
            EXPECT_LE(stall, 100) << run.output.toStdString();
        }
        std::cout << "; then: " << run.values.value(QStringLiteral("status_after")).toStdString() << "; close "
                  << run.values.value(QStringLiteral("close_ms")).toStdString() << " ms" << std::endl;
        EXPECT_LE(run.values.value(QStringLiteral("close_ms"), QStringLiteral("99999")).toLongLong(), 1000);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, LoaderScriptsHeld,
                         testing::Values("python-first", "c-first", "python-set3", "c-set3", "python-import",
                                         "c-import", "sleep-set2"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             QString name = QString::fromLatin1(info.param);
                             return name.replace(QLatin1Char('-'), QLatin1Char('_')).toStdString();
                         });

// PYTHONPATH as "export PYTHONPATH=$PYTHONPATH:/x" leaves it with the variable unset (an empty entry
// first), plus a relative entry; the working folder holds files named like libraries and the files
// Python runs at start. Nothing of the working folder runs, and the absolute entry is still searched.
TEST(LoaderPythonPath, NothingOfTheWorkingFolderRunsAndAbsoluteEntriesAreKept)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString folder = work.filePath("cwd");
    const QString ran = work.filePath("ran-from-working-folder");
    const QByteArray marker = "open(r'" + ran.toUtf8() + "', 'a').write(__name__ + '\\n')\n";
    for (const char* name : {"sitecustomize.py", "usercustomize.py", "ast.py", "numpy.py", "tessary_absolute_entry_probe.py"})
        writeFile(folder + "/" + name, marker + "raise RuntimeError('the working folder was searched')\n");
    writeFile(folder + "/relative/ast.py", marker + "raise RuntimeError('a relative entry was searched')\n");
    writeFile(folder + "/relative/sitecustomize.py", marker);
    const QString absolute = work.filePath("absolute");
    writeFile(absolute + "/tessary_absolute_entry_probe.py", "VALUE = 33\n");

    QProcessEnvironment environment = plainEnvironment();
    environment.insert(QStringLiteral("PYTHONPATH"), ":" + absolute + ":relative:");
    const ChildRun run = runChild(QStringLiteral("pythonpath"), work.path(), environment, folder);
    ASSERT_TRUE(run.finished) << run.output.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(ran)) << "ran from the working folder: " << [&] {
        QFile file(ran);
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }();
}

}  // namespace
