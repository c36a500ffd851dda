// The extension entry: start line, getters, and the option checks of create_widget.

#include "window/Abrenn.h"
#include "window/Brevant.h"
#include "core/Errors.h"
#include "host/kit/AppContext.h"

#include <QApplication>
#include <QMainWindow>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using tessary::TessaryExtension;

// Identifiers come from the host; tests pick them and put the host's source back afterwards.
class ScopedIdentifier {
public:
    // Setting a source returns the one it replaces, which is kept for the destructor. The lambda
    // holds its own copy of `id`.
    explicit ScopedIdentifier(QString id) : previous_(host::BaseExtension::setIdentifierSource([id] { return id; })) {}
    // Runs on a failed ASSERT or an exception too, so later tests get the host's source back.
    ~ScopedIdentifier() { host::BaseExtension::setIdentifierSource(previous_); }

private:
    std::function<QString()> previous_;
};

// Swallows the start line that the constructor prints. Googletest allows one stdout capture at a
// time, so this must not be called while a test is capturing.
std::unique_ptr<TessaryExtension> quietExtension()
{
    testing::internal::CaptureStdout();
    auto extension = std::make_unique<TessaryExtension>();
    testing::internal::GetCapturedStdout();
    return extension;
}

TEST(TessaryExtension, PrintsExactlyOneStartLineWithTheHostIdentifier)
{
    ScopedIdentifier id(QStringLiteral("7"));
    // Capturing starts before construction because the constructor itself prints. The whole output
    // is compared, so a second line would fail the test as well.
    testing::internal::CaptureStdout();
    TessaryExtension extension;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Tessary] Extension initialized with ID: 7\n");
    EXPECT_EQ(extension.id, QStringLiteral("7"));
    EXPECT_EQ(extension.extension_name(), QStringLiteral("Tessary"));
    EXPECT_FALSE(extension.author_name().isEmpty());
}

TEST(TessaryExtension, ConstructorFailsWithoutAnIdentifierAndPrintsNothing)
{
    // Braces are needed here: with parentheses around QString() this would declare a function and
    // leave the host's source in place. The null string stands for a host that has no identifier.
    ScopedIdentifier id{QString()};
    testing::internal::CaptureStdout();
    EXPECT_THROW(TessaryExtension{}, core::AttributeError);
    // Also ends the capture, which would otherwise stay on for the next test.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(TessaryExtension, GettersAnswerTheirConstantsEveryTimeAndBeforeAnyWindow)
{
    const auto extension = quietExtension();
    // The second round shows that a first call changes nothing; no app_context has been set at
    // this point.
    for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(extension->get_version(), QStringLiteral("202608281603"));
        EXPECT_EQ(extension->get_description(),
                  QStringLiteral("Comprehensive image labeling tool with automated analysis and quantitative features"));
        EXPECT_EQ(extension->get_category(), QStringLiteral("Medical Imaging"));
    }
}

// The fixture owns both the extension and the context; the tests pass options to create_widget and
// may replace app_context first.
class CreateWidget : public testing::Test {
protected:
    void SetUp() override
    {
        extension = quietExtension();
        context.reset(host::AppContext::createDefault());
        extension->app_context = context.get();
    }
    std::unique_ptr<TessaryExtension> extension;
    std::unique_ptr<host::AppContext> context;
};

// Each case must throw a TypeError whose message names the offending option in quotes, and leave
// no new top-level widget behind.
TEST_F(CreateWidget, RejectsOptionsTheWindowDoesNotTakeWithoutBuildingAWindow)
{
    // A typed null pointer: the option is refused for being present, even though its value equals
    // the parent passed as the argument.
    const QVariant noParent = QVariant::fromValue<QWidget*>(nullptr);
    struct Case {
        const char* what;
        core::NamedOptions options;
        const char* namedOption;
    };
    // In the third case a valid theme comes first, so the check has to go on past an accepted
    // option.
    const Case cases[] = {
        {"repeated parentWindow", {{"parentWindow", noParent}}, "'parentWindow'"},
        {"repeated app_context", {{"app_context", QVariant::fromValue<host::AppContext*>(nullptr)}}, "'app_context'"},
        {"theme then repeated parentWindow", {{"theme", "dark"}, {"parentWindow", noParent}}, "'parentWindow'"},
        {"unknown option", {{"colour", "red"}}, "'colour'"},
        {"theme that is not text", {{"theme", 3}}, "'theme'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto windowsBefore = QApplication::topLevelWidgets().size();
        try {
            // Owned at once, so a window returned by mistake is deleted before the count below.
            std::unique_ptr<QWidget> window(extension->create_widget(nullptr, c.options));
            ADD_FAILURE() << "no error";
        } catch (const core::TypeError& error) {
            EXPECT_NE(std::string(error.what()).find(c.namedOption), std::string::npos) << error.what();
        }
        // Compared with the count taken before, as the application may have other top-level
        // widgets.
        EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);
    }
}

TEST_F(CreateWidget, BuildsANewWindowPerCallWithTheContextAndAnyTheme)
{
    // No theme option and an empty theme are separate cases: the first passes an empty list, the
    // last a list with one entry.
    for (const std::optional<QString>& theme : {std::optional<QString>(), std::optional<QString>("light"),
                                               std::optional<QString>("")}) {
        core::NamedOptions options;
        if (theme) options.emplace_back(QStringLiteral("theme"), *theme);
        std::unique_ptr<QWidget> first(extension->create_widget(nullptr, options));
        // Both windows are alive together, so different addresses prove two objects and not reused
        // memory.
        std::unique_ptr<QWidget> second(extension->create_widget(nullptr, options));
        auto* window = qobject_cast<tessary::BrevantClass*>(first.get());
        // Stops here on a null or a widget of another class, before the pointer is used below.
        ASSERT_NE(window, nullptr);
        EXPECT_NE(first.get(), second.get());
        EXPECT_EQ(window->parentWidget(), nullptr);
        EXPECT_EQ(window->app_context, context.get());
    }
}

TEST_F(CreateWidget, AParentGivesTheWindowItsPalette)
{
    QWidget parent;
    QPalette palette = parent.palette();
    // An unusual colour, so that a match points to the parent's palette and not to a default one.
    palette.setColor(QPalette::Window, QColor(12, 34, 56));
    parent.setPalette(palette);
    // Not held in a unique_ptr: the parent deletes its child when it goes out of scope.
    QWidget* window = extension->create_widget(&parent);
    EXPECT_EQ(window->parentWidget(), &parent);
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(12, 34, 56));
}

TEST_F(CreateWidget, FailsWithoutAnApplicationContext)
{
    // SetUp gave a context, so clearing it is the only difference from the calls that succeed.
    extension->app_context = nullptr;
    const auto windowsBefore = QApplication::topLevelWidgets().size();
    EXPECT_THROW(extension->create_widget(), core::AttributeError);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);
}

}  // namespace
