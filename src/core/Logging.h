#pragma once
// Logging: one QLoggingCategory per module, named after it; messages carry the prefix "Tessary: "
// and are formatted printf-style. QString and std::string arguments may be passed for %s.
// Thread-safe (Qt's message handling is).
//
//   TESSARY_LOGGER(lcBrevant, "Brevant")            // in one .cpp (or a header of the module)
//   core::logDebug(lcBrevant(), "Label map shape %s does not match image shape %s.", a, b);

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

#include <string>
#include <tuple>
#include <type_traits>

#define TESSARY_LOGGER(function, name) Q_LOGGING_CATEGORY(function, name)
#define TESSARY_DECLARE_LOGGER(function) Q_DECLARE_LOGGING_CATEGORY(function)

namespace core {

namespace detail {
template <class T> auto holdPrintfArg(const T& v)
{
    if constexpr (std::is_same_v<T, QString>) return v.toUtf8();
    else if constexpr (std::is_same_v<T, std::string>) return QByteArray::fromStdString(v);
    else if constexpr (std::is_same_v<T, QByteArray>) return v;
    else return v;
}
template <class T> auto printfArg(const T& v)
{
    if constexpr (std::is_same_v<T, QByteArray>) return v.constData();
    else return v;
}
}  // namespace detail

// "Tessary: " followed by the printf-style formatted text. Without arguments the text is the
// message as it stands: nothing in it is read as a directive (a text made at run time may hold a %).
template <class... Args> QString tessaryMessage(const char* format, const Args&... args)
{
    if constexpr (sizeof...(Args) == 0) {
        return QStringLiteral("Tessary: ") + QString::fromUtf8(format);
    } else {
        return std::apply(
            [format](const auto&... held) {
                return QStringLiteral("Tessary: ") + QString::asprintf(format, detail::printfArg(held)...);
            },
            std::make_tuple(detail::holdPrintfArg(args)...));
    }
}

template <class... Args> void logDebug(const QLoggingCategory& category, const char* format, const Args&... args)
{
    if (category.isDebugEnabled()) qCDebug(category).noquote() << tessaryMessage(format, args...);
}
template <class... Args> void logInfo(const QLoggingCategory& category, const char* format, const Args&... args)
{
    if (category.isInfoEnabled()) qCInfo(category).noquote() << tessaryMessage(format, args...);
}
template <class... Args> void logWarning(const QLoggingCategory& category, const char* format, const Args&... args)
{
    if (category.isWarningEnabled()) qCWarning(category).noquote() << tessaryMessage(format, args...);
}
template <class... Args> void logError(const QLoggingCategory& category, const char* format, const Args&... args)
{
    if (category.isCriticalEnabled()) qCCritical(category).noquote() << tessaryMessage(format, args...);
}

}  // namespace core
