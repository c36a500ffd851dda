#pragma once
// Workspace references: "ws." then a variable name up to the first "[", then steps in square
// brackets, e.g. ws.results['scans'][2]. The parser only splits the text; it never evaluates any of
// it: a reference names data and is never run as code.

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <vector>

namespace tessary {

// The required, case-sensitive prefix of a workspace reference.
inline constexpr QStringView kWorkspacePrefix = u"ws.";

// One bracketed step. Whether it indexes or looks up depends on the value it is applied to: a whole
// number indexes a sequence; anything else, and any step on a dictionary, is a text key.
struct WorkspacePathStep {
    QString text;                         // between the brackets, as written
    bool wholeNumber = false;             // text reads as a whole number (sign, digits, blanks around)
    std::optional<std::int64_t> index;    // that number, when it fits in 64 bits
    QString key;                          // text without its leading and trailing quote characters

    bool operator==(const WorkspacePathStep&) const = default;
};

struct WorkspacePath {
    QString root;                         // the variable name, not trimmed
    std::vector<WorkspacePathStep> steps;

    bool operator==(const WorkspacePath&) const = default;
};

// None when the text lacks the prefix or names no variable ("ws.", "ws.[0]"). Steps are complete
// "[...]" groups holding at least one character, found left to right in the text after the name up
// to its first line feed; everything outside them is ignored ("ws.x[]" and "ws.x[0" are plain x).
std::optional<WorkspacePath> parseWorkspacePath(const QString& reference);

// The step for a bracket text (exposed for tests and the fuzz target).
WorkspacePathStep workspacePathStep(const QString& text);

}  // namespace tessary
