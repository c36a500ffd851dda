// Workspace references split into a variable name and bracketed steps, without evaluating anything.
#include "window/WorkspacePath.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <limits>

using tessary::parseWorkspacePath;
using tessary::WorkspacePath;
using tessary::workspacePathStep;

namespace {

// Steps written as their bracket texts.
QStringList stepTexts(const WorkspacePath& path)
{
    QStringList texts;
    for (const auto& step : path.steps) texts.append(step.text);
    return texts;
}

}  // namespace

TEST(WorkspacePath, SplitsNameAndSteps)
{
    struct Case {
        QString reference;
        QString root;
        QStringList steps;
    };
    const Case cases[] = {
        {"ws.img", "img", {}},
        {"ws.results['scans'][2]", "results", {"'scans'", "2"}},
        {"ws.lst[-1]", "lst", {"-1"}},
        {"ws.series[1][0]", "series", {"1", "0"}},
        {"ws.a b.c [0]", "a b.c ", {"0"}},               // the name keeps dots and blanks
        {"ws.x[]", "x", {}},                             // an empty bracket is no step
        {"ws.x[0", "x", {}},                             // nor is an unclosed one
        {"ws.x[][1]", "x", {"1"}},
        {"ws.x junk[1]more[\"k\"]", "x junk", {"1", "\"k\""}},  // text between steps is ignored
        {"ws.x[a]b]", "x", {"a"}},
        {"ws.x[[0]]", "x", {"[0"}},                      // a step may hold an opening bracket
        {"ws.x[0]\n[1]", "x", {"0"}},                    // steps end at the first line feed
        {"ws.a\nb[2]", "a\nb", {"2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference.toStdString());
        const auto path = parseWorkspacePath(c.reference);
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(path->root, c.root);
        EXPECT_EQ(stepTexts(*path), c.steps);
    }
}

TEST(WorkspacePath, TextsThatAreNoReference)
{
    for (const QString reference : {"", "img", "ws.", "ws.[0]", "WS.img", "ws", " ws.img", "wsx.img"}) {
        SCOPED_TRACE(reference.toStdString());
        EXPECT_FALSE(parseWorkspacePath(reference).has_value());
    }
}

TEST(WorkspacePath, StepsAreIndicesOnlyWhenTheyReadAsWholeNumbers)
{
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    struct Case {
        QString text;
        bool wholeNumber;
        std::optional<std::int64_t> index;
        QString key;
    };
    const Case cases[] = {
        {"0", true, 0, "0"},
        {"-1", true, -1, "-1"},
        {"+3", true, 3, "+3"},
        {" 7 ", true, 7, " 7 "},                         // blanks around a number are allowed
        {"1_000", true, 1000, "1_000"},
        {"\u0663", true, 3, "\u0663"},                   // a decimal digit of another script
        {"9223372036854775807", true, kMax, "9223372036854775807"},
        {"-9223372036854775808", true, kMin, "-9223372036854775808"},
        {"99999999999999999999", true, std::nullopt, "99999999999999999999"},  // whole, but too large
        {"'1'", false, std::nullopt, "1"},               // a quoted number is a key
        {"\"a\"", false, std::nullopt, "a"},
        {"'\"mixed'\"", false, std::nullopt, "mixed"},
        {" 'a' ", false, std::nullopt, " 'a' "},         // only quotes at the very ends go
        {"'", false, std::nullopt, ""},
        {"1.5", false, std::nullopt, "1.5"},
        {"1e3", false, std::nullopt, "1e3"},
        {"_1", false, std::nullopt, "_1"},
        {"1_", false, std::nullopt, "1_"},
        {"1__0", false, std::nullopt, "1__0"},
        {"-", false, std::nullopt, "-"},
        {"--1", false, std::nullopt, "--1"},
        {"0x10", false, std::nullopt, "0x10"},
        {"__import__('os')", false, std::nullopt, "__import__('os')"},  // text, never run
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto step = workspacePathStep(c.text);
        EXPECT_EQ(step.text, c.text);
        EXPECT_EQ(step.wholeNumber, c.wholeNumber);
        EXPECT_EQ(step.index, c.index);
        EXPECT_EQ(step.key, c.key);
    }
}
