/*
 * Each question is a virtual method of one class, answered here by a Qt dialog that blocks until
 * the user is done. Callers reach it through prompts(), which returns the object that the
 * file-wide pointer names, or a shared Qt-backed instance while that pointer is null.
 * ScopedPrompts swaps the pointer for its lifetime, and the box shorthands at the end go through
 * prompts() too, so a replacement answers them as well. Cancelling comes back as an empty
 * optional, -1 or an empty path, depending on the question.
 */
#include "core/Prompts.h"

#include <QPushButton>

#include <algorithm>
#include <vector>

#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>

namespace core {

QMessageBox::StandardButton Prompts::message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                             const QString& text, QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
    // The box holds standard buttons only, so exec() returns the value of one of them and the cast
    // is valid.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString Prompts::openFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QStringList Prompts::openFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                   const QString& filter)
{
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

QString Prompts::saveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString Prompts::existingDirectory(QWidget* parent, const QString& caption, const QString& dir)
{
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

std::optional<QString> Prompts::text(QWidget* parent, const QString& title, const QString& label,
                                     const QString& initial)
{
    bool ok = false;
    const QString value = QInputDialog::getText(parent, title, label, QLineEdit::Normal, initial, &ok);
    // The flag tells a cancelled input from an accepted empty one: OK on an empty field returns an
    // engaged optional holding "".
    if (!ok) return std::nullopt;
    return value;
}

std::optional<QColor> Prompts::color(QWidget* parent, const QColor& initial, const QString& title)
{
    const QColor chosen = QColorDialog::getColor(initial, parent, title);
    // Qt reports a cancelled colour dialog as an invalid colour.
    if (!chosen.isValid()) return std::nullopt;
    return chosen;
}

int Prompts::execDialog(QDialog* dialog)
{
    return dialog->exec();
}

int Prompts::choice(QWidget* parent, const QString& title, const QString& text, const QStringList& options)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    // Kept in the order of the options, so a button's index here is the position to return. The
    // options share one role, so the clicked pointer identifies the answer.
    std::vector<QAbstractButton*> buttons;
    for (const QString& option : options) buttons.push_back(box.addButton(option, QMessageBox::AcceptRole));
    // Not added to the list, so cancelling finds no match below and gives -1; with three options,
    // clicking the last gives 2.
    box.addButton(QMessageBox::Cancel);
    box.exec();
    const auto chosen = std::find(buttons.begin(), buttons.end(), box.clickedButton());
    return chosen == buttons.end() ? -1 : static_cast<int>(chosen - buttons.begin());
}

namespace {
Prompts& qtPrompts()
{
    static Prompts instance;
    return instance;
}
// Null selects the Qt dialogs. The pointer owns nothing.
Prompts* current = nullptr;
}  // namespace

Prompts& prompts()
{
    return current ? *current : qtPrompts();
}

// The old pointer is saved before the body overwrites it, which lets scopes nest; they must end in
// reverse order, and the replacement must outlive its scope.
ScopedPrompts::ScopedPrompts(Prompts& replacement) : previous_(current)
{
    current = &replacement;
}

ScopedPrompts::~ScopedPrompts()
{
    current = previous_;
}

void warningBox(QWidget* parent, const QString& title, const QString& text)
{
    prompts().message(parent, QMessageBox::Warning, title, text);
}

void errorBox(QWidget* parent, const QString& title, const QString& text)
{
    prompts().message(parent, QMessageBox::Critical, title, text);
}

void informationBox(QWidget* parent, const QString& title, const QString& text)
{
    prompts().message(parent, QMessageBox::Information, title, text);
}

// Anything but Yes counts as a refusal.
bool askYesNo(QWidget* parent, const QString& title, const QString& text, QMessageBox::StandardButton defaultButton)
{
    return prompts().message(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                             defaultButton) == QMessageBox::Yes;
}

}  // namespace core
