// The colour button: the dialog's answer becomes the colour and is announced once; a cancelled
// dialog changes nothing; a button destroyed while its dialog is open is not touched afterwards.
#include "graphics/plot/ColorButton.h"
#include "support/TestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Prompts that run `during` while the colour dialog is "open".
struct InterruptingPrompts : testsupport::ScriptedPrompts {
    // Left empty, the prompt acts exactly like its scripted base.
    std::function<void()> during;
    std::optional<QColor> color(QWidget* parent, const QColor& initial, const QString& title) override
    {
        // Runs before the scripted answer is fetched, so whatever the callback does has already
        // happened when the caller receives its colour.
        if (during) during();
        return ScriptedPrompts::color(parent, initial, title);
    }
};

TEST(ColorButton, AcceptedDialogSetsAndAnnouncesTheColourOnce)
{
    testsupport::ScriptedPrompts prompts;
    core::ScopedPrompts scoped(prompts);
    graphics::ColorButton button(nullptr, QColor(1, 2, 3));
    QSignalSpy changed(&button, &graphics::ColorButton::sigColorChanged);
    QSignalSpy changing(&button, &graphics::ColorButton::sigColorChanging);

    prompts.answers.push_back(QVariant::fromValue(QColor(10, 20, 30, 40)));
    button.click();
    EXPECT_EQ(button.color(), QColor(10, 20, 30, 40));
    EXPECT_EQ(changed.count(), 1);
    // The signal carries the button, not the colour, so a receiver reads the new value through
    // color().
    EXPECT_EQ(changed.at(0).at(0).value<graphics::ColorButton*>(), &button);

    button.click();   // no answer: cancelled
    EXPECT_EQ(button.color(), QColor(10, 20, 30, 40));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(changing.count(), 0);
    // Both clicks opened a dialog, and the second found the answer list empty. This is an ASSERT
    // because calls[0] is read next.
    ASSERT_EQ(prompts.calls.size(), 2u);
    EXPECT_EQ(prompts.calls[0].kind, QStringLiteral("color"));
}

TEST(ColorButton, SetColorAnnouncesFinalOrIntermediateColour)
{
    graphics::ColorButton button;
    // A button built without arguments starts at mid grey.
    EXPECT_EQ(button.color(), QColor(128, 128, 128));
    QSignalSpy changed(&button, &graphics::ColorButton::sigColorChanged);
    QSignalSpy changing(&button, &graphics::ColorButton::sigColorChanging);
    // With false the colour counts as intermediate and raises sigColorChanging alone; the default
    // argument used below raises sigColorChanged instead.
    button.setColor(QColor(Qt::red), false);
    EXPECT_EQ(changing.count(), 1);
    EXPECT_EQ(changed.count(), 0);
    button.setColor(QColor(Qt::blue));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(button.color(), QColor(Qt::blue));
}

TEST(ColorButton, ButtonDestroyedWhileItsDialogIsOpenIsLeftAlone)
{
    InterruptingPrompts prompts;
    core::ScopedPrompts scoped(prompts);
    auto* button = new graphics::ColorButton();
    bool announced = false;
    QObject::connect(button, &graphics::ColorButton::sigColorChanged, [&announced] { announced = true; });
    // An accepted colour is queued on purpose: after a cancelled dialog no announcement would be
    // due, and the check below would prove nothing.
    prompts.answers.push_back(QVariant::fromValue(QColor(Qt::green)));
    // The button dies inside its own selectColor() call, so that method may not use a member or
    // emit once the prompt returns unless it first checks that the button still exists.
    prompts.during = [button] { delete button; };
    button->selectColor();
    EXPECT_FALSE(announced);
}

}  // namespace
