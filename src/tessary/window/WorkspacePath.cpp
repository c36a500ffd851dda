/*
 * Splits a reference at its first "[" into a root name and a list of bracket steps, without
 * looking anything up. Each bracket's inside is read both as a whole number and as a
 * quote-stripped key, so that the choice can wait for the value it is applied to. Broken brackets
 * are passed over, not reported.
 */
#include "window/WorkspacePath.h"

#include "core/PyText.h"

#include <limits>

namespace tessary {

namespace {

// A whole number as int() reads one: blanks around, an optional sign, decimal digits (any script's),
// single underscores between digits. Sets `fits` to whether it fits in 64 bits.
bool readWholeNumber(const QString& raw, std::int64_t& value, bool& fits)
{
    const QString text = core::py::strip(raw);
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    if (i >= text.size()) return false;
    // The magnitude is gathered as unsigned so that the most negative number still fits.
    constexpr std::uint64_t limitPositive = std::numeric_limits<std::int64_t>::max();
    const std::uint64_t limit = negative ? limitPositive + 1 : limitPositive;
    std::uint64_t magnitude = 0;
    fits = true;
    bool previousWasDigit = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'_') {
            // An underscore needs a digit before it and something after it: "1_0" reads as 10,
            // while "_1", "1__0" and "1_" are refused.
            if (!previousWasDigit || i + 1 >= text.size()) return false;
            previousWasDigit = false;
            continue;
        }
        if (!c.isDigit()) return false;
        previousWasDigit = true;
        const auto digit = static_cast<std::uint64_t>(c.digitValue());
        // Tested before multiplying, so the unsigned sum can't wrap. After a number proves too
        // large the loop still runs on, because a later bad character makes the text no number at
        // all.
        if (fits && magnitude > (limit - digit) / 10) fits = false;
        if (fits) magnitude = magnitude * 10 + digit;
    }
    if (!previousWasDigit) return false;
    // The unsigned subtraction wraps to the two's complement pattern, so a magnitude of 2^63
    // becomes the lowest int64 without signed overflow.
    if (fits) value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

// Strips every quote of either kind from both ends, not one matching pair; text made only of
// quotes gives an empty key.
QString stripQuotes(const QString& text)
{
    const auto isQuote = [](QChar c) { return c == u'\'' || c == u'"'; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isQuote(text[begin])) ++begin;
    while (end > begin && isQuote(text[end - 1])) --end;
    return text.mid(begin, end - begin);
}

}  // namespace

WorkspacePathStep workspacePathStep(const QString& text)
{
    WorkspacePathStep step;
    step.text = text;
    std::int64_t number = 0;
    bool fits = false;
    step.wholeNumber = readWholeNumber(text, number, fits);
    // A number beyond 64 bits leaves index empty while wholeNumber stays true, which keeps it
    // apart from a text key.
    if (step.wholeNumber && fits) step.index = number;
    step.key = stripQuotes(text);
    return step;
}

std::optional<WorkspacePath> parseWorkspacePath(const QString& reference)
{
    if (!reference.startsWith(kWorkspacePrefix)) return std::nullopt;
    const QString rest = reference.mid(kWorkspacePrefix.size());
    const qsizetype bracket = rest.indexOf(u'[');
    WorkspacePath path;
    path.root = bracket < 0 ? rest : rest.left(bracket);
    if (path.root.isEmpty()) return std::nullopt;
    if (bracket < 0) return path;

    QString tail = rest.mid(bracket);
    if (const qsizetype lineEnd = tail.indexOf(u'\n'); lineEnd >= 0) tail.truncate(lineEnd);
    qsizetype i = 0;
    while (i < tail.size()) {
        if (tail[i] != u'[') {
            ++i;
            continue;
        }
        // The first "]" ends the step even between quotes: ['a]b'] gives the text 'a and the key
        // a, and the rest is skipped.
        const qsizetype close = tail.indexOf(u']', i + 1);
        if (close < 0) break;          // no later "[" can close either
        if (close == i + 1) {          // "[]" holds no step
            ++i;
            continue;
        }
        path.steps.push_back(workspacePathStep(tail.mid(i + 1, close - i - 1)));
        i = close + 1;
    }
    return path;
}

}  // namespace tessary
