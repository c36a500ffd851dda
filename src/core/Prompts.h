#pragma once
// Every modal question the system asks (message boxes, file and folder pickers, text and colour
// input, modal dialogs) goes through the current Prompts object, so that tests can answer them
// without a display. The default implementation shows the real Qt dialogs.

#include <QColor>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <optional>

class QDialog;
class QWidget;

namespace core {

class Prompts {
public:
    virtual ~Prompts() = default;

    virtual QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                                const QString& text,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
    virtual QStringList openFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                      const QString& filter);
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
    virtual QString existingDirectory(QWidget* parent, const QString& caption, const QString& dir);
    virtual std::optional<QString> text(QWidget* parent, const QString& title, const QString& label,
                                        const QString& initial = {});
    virtual std::optional<QColor> color(QWidget* parent, const QColor& initial, const QString& title = {});
    // Runs a dialog modally; returns QDialog::Accepted or QDialog::Rejected.
    virtual int execDialog(QDialog* dialog);
    // A question answered by one of `options` (button texts); returns its position, -1 when the box
    // was closed without one.
    virtual int choice(QWidget* parent, const QString& title, const QString& text, const QStringList& options);
};

// The prompts in force (the Qt dialogs unless a test installed others).
Prompts& prompts();

// Installs `replacement` for its lifetime, then restores the previous prompts.
class ScopedPrompts {
public:
    explicit ScopedPrompts(Prompts& replacement);
    ~ScopedPrompts();
    ScopedPrompts(const ScopedPrompts&) = delete;
    ScopedPrompts& operator=(const ScopedPrompts&) = delete;

private:
    Prompts* previous_;
};

// Shorthands for the common boxes.
void warningBox(QWidget* parent, const QString& title, const QString& text);
void errorBox(QWidget* parent, const QString& title, const QString& text);
void informationBox(QWidget* parent, const QString& title, const QString& text);
bool askYesNo(QWidget* parent, const QString& title, const QString& text,
              QMessageBox::StandardButton defaultButton = QMessageBox::No);

}  // namespace core
