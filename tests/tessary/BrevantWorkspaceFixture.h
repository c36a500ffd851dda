#pragma once
// A main window after its whole set-up, with a host context whose workspace the test fills, and
// prompts that answer nothing (so that no loading message can block a test).
#include "window/Brevant.h"

#include "core/Prompts.h"
#include "host/kit/AppContext.h"
#include "host/kit/WorkspaceManager.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QImage>
#include <QStatusBar>

#include <memory>

namespace testsupport {

// Writes a small grey PNG image at `path`.
inline void writeImage(const QString& path)
{
    QImage image(8, 6, QImage::Format_Grayscale8);
    image.fill(50);
    image.save(path, "PNG");
}

struct WorkspaceWindow {
    explicit WorkspaceWindow(bool withHost = true)
        : context(withHost ? host::AppContext::createDefault() : nullptr),
          window(std::make_unique<tessary::BrevantClass>(nullptr, context.get()))
    {
        for (int i = 0; i < 20 && window->current_step < 7; ++i) QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    ~WorkspaceWindow()
    {
        window.reset();
        QCoreApplication::processEvents();
    }

    core::DataDict& workspace() { return context->workspace_manager()->workspace(); }
    QString status() const { return window->statusbar->currentMessage(); }

    ScriptedPrompts prompts;
    core::ScopedPrompts scopedPrompts{prompts};
    std::unique_ptr<host::AppContext> context;
    std::unique_ptr<tessary::BrevantClass> window;
};

}  // namespace testsupport
