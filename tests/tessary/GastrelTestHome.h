#pragma once
// A home folder of its own for the loader-dialog tests (HOME and TMPDIR point into a temporary
// folder), with scripted prompts and helpers to write loader scripts.

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace loadertest {

class LoaderHome : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        oldHome = qgetenv("HOME");
        oldTmp = qgetenv("TMPDIR");
        qputenv("HOME", home.path().toUtf8());
        QDir().mkpath(home.filePath("tmp"));
        qputenv("TMPDIR", home.filePath("tmp").toUtf8());
    }
    void TearDown() override
    {
        qputenv("HOME", oldHome);
        qputenv("TMPDIR", oldTmp);
    }

    QString loaderDir() const { return home.filePath(".varnic/customDataLoader"); }
    QString loaderScript(const QString& name) const { return QDir(loaderDir()).filePath(name); }

    // Writes `text` to `path` (creating its folder) and returns the path.
    static QString writeFile(const QString& path, const QByteArray& text)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }
    QString writeScript(const QString& name, const QByteArray& text) const { return writeFile(loaderScript(name), text); }

    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The prompts of one kind and title that were shown.
    std::vector<testsupport::PromptCall> shown(const QString& title) const
    {
        std::vector<testsupport::PromptCall> found;
        for (const auto& call : prompts.calls)
            if (call.title == title) found.push_back(call);
        return found;
    }

    QTemporaryDir home;
    QByteArray oldHome;
    QByteArray oldTmp;
    testsupport::ScriptedPrompts prompts;
    core::ScopedPrompts scopedPrompts{prompts};
};

}  // namespace loadertest
