/*
 * Expands a glob pattern, taken relative to a folder, into a sorted list of paths. parsePattern
 * cuts the pattern into components and refuses unusable ones. Matcher then walks the tree,
 * spending one component per folder level except for `**`, which spans any depth, and collects
 * relative paths. matchFiles sorts these, drops repeats and puts the folder in front. The
 * cancelled flag is polled at each component and each entry, so a stopped scan still returns what
 * it had collected.
 */
#include "series/GlobMatcher.h"

#include "core/Errors.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace tessary {

namespace {

#ifdef Q_OS_WIN
// Applies to wildcard components; a literal one is looked up by the file system under its own case
// rules.
constexpr Qt::CaseSensitivity nameCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity nameCase = Qt::CaseSensitive;
#endif

fs::path toFsPath(const QString& path)
{
#ifdef Q_OS_WIN
    return fs::path(path.toStdWString());
#else
    return fs::path(QFile::encodeName(path).toStdString());
#endif
}

QString fromFsName(const fs::path& path)
{
#ifdef Q_OS_WIN
    return QString::fromStdWString(path.filename().wstring());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.filename().string()));
#endif
}

// One component of the pattern.
struct Component {
    // The regex is filled in for Wildcard only; a Literal is used through its text.
    enum Kind { AnyFolders, Wildcard, Literal } kind;
    QString text;
    QRegularExpression regex;
};

QString unusableFilterMessage(const QString& pattern, const QString& part)
{
    if (part.count(u'[') > part.count(u']'))
        return QStringLiteral("The file filter \"%1\" has a \"[\" without its closing \"]\".").arg(pattern);
    return QStringLiteral("The file filter \"%1\" cannot be used.").arg(pattern);
}

std::vector<Component> parsePattern(const QString& pattern, bool recursive)
{
    const QString normalized = QDir::fromNativeSeparators(pattern);
    if (normalized.startsWith(u'/') || QDir::isAbsolutePath(pattern))
        throw core::ValueError("Non-relative patterns are unsupported");
    std::vector<Component> components;
    if (recursive) components.push_back({Component::AnyFolders, QStringLiteral("**"), {}});
    // Counts the user's own parts, so an empty pattern or `.` is refused even when recursive has
    // already put `**` in the list.
    int userParts = 0;
    for (const QString& part : normalized.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u".") continue;
        ++userParts;
        if (part == u"**") {
            if (components.empty() || components.back().kind != Component::AnyFolders)
                components.push_back({Component::AnyFolders, part, {}});
        } else if (part.contains(u'*') || part.contains(u'?') || part.contains(u'[')) {
            // The expression is anchored to the whole name, so `*.png` does not take `a.png.bak`.
            QRegularExpression regex = QRegularExpression::fromWildcard(part, nameCase);
            // Refused here, once: an invalid expression would warn again at every name matched.
            if (!regex.isValid()) throw core::ValueError(unusableFilterMessage(pattern, part).toStdString());
            components.push_back({Component::Wildcard, part, std::move(regex)});
        } else {
            components.push_back({Component::Literal, part, {}});
        }
    }
    if (userParts == 0)
        throw core::ValueError(QStringLiteral("Unacceptable pattern: '%1'").arg(pattern).toStdString());
    return components;
}

// Refers to the components without copying them, so they must outlive it. The matches come in
// directory order and may contain repeats.
class Matcher {
public:
    Matcher(const std::vector<Component>& components, const std::atomic_bool* cancelled)
        : components_(components), cancelled_(cancelled)
    {
    }

    void select(const fs::path& dir, const QString& relative, size_t index)
    {
        if (cancelled_ && cancelled_->load(std::memory_order_relaxed)) return;
        const Component& component = components_[index];
        const bool last = index + 1 == components_.size();
        switch (component.kind) {
        case Component::AnyFolders:
            selectAnyFolders(dir, relative, index, last);
            break;
        case Component::Literal: {
            std::error_code ec;
            const fs::path child = dir / toFsPath(component.text);
            const QString childRelative = join(relative, component.text);
            if (last) {
                // The link itself is looked at, not its target, so a dangling link still matches
                // by name.
                if (fs::exists(fs::symlink_status(child, ec))) matches.push_back(childRelative);
            } else if (fs::is_directory(child, ec)) {
                // Unlike `**`, a named folder may be a link, since is_directory follows links;
                // each step uses up a component, so this cannot loop.
                select(child, childRelative, index + 1);
            }
            break;
        }
        case Component::Wildcard:
            forEachEntry(dir, [&](const fs::directory_entry& entry) {
                const QString name = fromFsName(entry.path());
                if (!component.regex.match(name).hasMatch()) return;
                const QString childRelative = join(relative, name);
                // With an error code, an entry that cannot be examined counts as no folder instead
                // of throwing and ending the scan.
                std::error_code ec;
                if (last) matches.push_back(childRelative);
                else if (entry.is_directory(ec)) select(entry.path(), childRelative, index + 1);
            });
            break;
        }
    }

    std::vector<QString> matches;

private:
    static QString join(const QString& relative, const QString& name)
    {
        // The root's empty path gets no slash, or matches would begin with "/".
        return relative.isEmpty() ? name : relative + u'/' + name;
    }

    template <class F> void forEachEntry(const fs::path& dir, F&& visit)
    {
        // Errors are taken as codes: a folder that fails to open or breaks off midway ends its own
        // listing, and the rest of the scan goes on.
        std::error_code ec;
        fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
        if (ec) return;
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) return;
            if (cancelled_ && cancelled_->load(std::memory_order_relaxed)) return;
            visit(*it);
        }
    }

    // The folder itself and every folder beneath it, links to folders not followed.
    void selectAnyFolders(const fs::path& dir, const QString& relative, size_t index, bool last)
    {
        if (last) matches.push_back(relative);
        else select(dir, relative, index + 1);
        forEachEntry(dir, [&](const fs::directory_entry& entry) {
            std::error_code ec;
            // The link test must come first, because is_directory follows links and a link to a
            // parent folder would recurse without end.
            if (entry.is_symlink(ec) || !entry.is_directory(ec)) return;
            selectAnyFolders(entry.path(), join(relative, fromFsName(entry.path())), index, last);
        });
    }

    const std::vector<Component>& components_;
    const std::atomic_bool* cancelled_;
};

}  // namespace

// The first differing unit decides. U+FF21 ranks 0xF721 and the lead surrogate 0xD83D of U+1F600
// ranks 0xF83D, so U+FF21 comes first, though its unit is the larger. A text that begins another
// sorts before it.
bool codePointLess(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a.at(i).unicode();
        char16_t y = b.at(i).unicode();
        if (x == y) continue;
        // Surrogates (above U+FFFF) sort after every other BMP unit in code-point order.
        auto rank = [](char16_t u) -> int { return u >= 0xD800 && u <= 0xDFFF ? u + 0x2000 : (u >= 0xE000 ? u - 0x800 : u); };
        return rank(x) < rank(y);
    }
    return a.size() < b.size();
}

QString filterError(const QString& pattern)
{
    try {
        // Recursion only puts `**` in front, which none of the checks depend on, so the answer
        // holds for both settings.
        parsePattern(pattern, false);
        return {};
    } catch (const core::ValueError& e) {
        return QString::fromUtf8(e.what());
    }
}

QStringList matchFiles(const QString& folder, const QString& pattern, bool recursive, const std::atomic_bool* cancelled)
{
    // Parsed before the folder is looked at, so a bad pattern throws even when the folder does not
    // exist.
    const std::vector<Component> components = parsePattern(pattern, recursive);
    const QString base = folder.isEmpty() ? QStringLiteral(".") : folder;
    std::error_code ec;
    const fs::path root = toFsPath(base);
    if (!fs::is_directory(root, ec)) return {};

    Matcher matcher(components, cancelled);
    matcher.select(root, QString(), 0);

    std::sort(matcher.matches.begin(), matcher.matches.end(), codePointLess);
    matcher.matches.erase(std::unique(matcher.matches.begin(), matcher.matches.end()), matcher.matches.end());

    QString prefix = QDir::fromNativeSeparators(base);
    // A path made only of slashes is the root and is kept, as chopping it would leave nothing.
    const bool rootOnly = prefix.count(u'/') == prefix.size();
    if (!rootOnly)
        while (prefix.endsWith(u'/')) prefix.chop(1);
    QStringList result;
    result.reserve(qsizetype(matcher.matches.size()));
    for (const QString& relative : matcher.matches) {
        // Folder `data/` was cut to `data` and gives `data/a.png`, while `/` already ends in a
        // slash and gives `/a.png`. An empty relative path is the folder itself, matched by `**`.
        QString full = relative.isEmpty() ? prefix : (prefix.endsWith(u'/') ? prefix + relative : prefix + u'/' + relative);
        result << QDir::toNativeSeparators(full);
    }
    return result;
}

}  // namespace tessary
