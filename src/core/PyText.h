#pragma once
// Text and path helpers with the exact semantics of Python's str methods and of posixpath, for the
// places where the system's behaviour is defined by them (file-name stems, the save folder, lines of
// dropped text and of scripts). Paths are '/'-separated texts; nothing here touches the file system.

#include <QString>
#include <QStringList>

#include <utility>

namespace core::py {

// str.isspace() of one code point: the Unicode white space, including the separators 0x1C to 0x1F,
// next line (0x85) and no-break space; not the byte-order mark nor the zero-width space.
bool isSpace(char32_t c);

// str.strip(), str.lstrip(), str.rstrip() without arguments: removes isSpace() characters.
QString strip(const QString& text);
QString lstrip(const QString& text);
QString rstrip(const QString& text);

// str.splitlines(keepends): splits at \n, \r, \r\n, \v, \f, 0x1C, 0x1D, 0x1E, 0x85, U+2028 and
// U+2029. A line break at the very end gives no empty last line; "" gives no line at all.
QStringList splitlines(const QString& text, bool keepends = false);

// os.path.splitext: (root, extension), the extension from the last dot of the last component on,
// dot included; leading dots of a name start no extension (".bashrc" -> (".bashrc", "")).
std::pair<QString, QString> splitext(const QString& path);

// os.path.basename / os.path.dirname: the parts after / before the last '/'. The folder keeps a
// leading run of slashes as it is ("/" -> "/", "//a" -> "//") and loses trailing slashes otherwise.
QString basename(const QString& path);
QString dirname(const QString& path);

// os.path.join: an absolute later part discards what came before; otherwise parts are joined with
// one '/' unless the text so far already ends in '/'.
QString join(const QString& first, const QStringList& rest);
inline QString join(const QString& first, const QString& second) { return join(first, QStringList{second}); }

// os.path.commonpath: the longest run of whole leading components that all paths share ("" and "."
// components are ignored); "/" when absolute paths share only the root, "" when relative ones share
// nothing. core::ValueError for an empty list ("commonpath() arg is an empty sequence") and for
// absolute and relative paths mixed ("Can't mix absolute and relative paths").
QString commonpath(const QStringList& paths);

// Python's ordering of texts (sorted(), min()): by code point. QString's own operator< compares
// UTF-16 units, which puts characters beyond U+FFFF before U+E000..U+FFFF.
bool codePointLess(const QString& a, const QString& b);

}  // namespace core::py
