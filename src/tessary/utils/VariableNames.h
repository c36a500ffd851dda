#pragma once
// Turning free text into a Python identifier, e.g. the Save name of a loader script into its module
// name (which is also the script's file stem).

#include <QString>

namespace tessary::Utils {

// Every character that cannot stand in an identifier (dots, blanks, dashes, slashes ...) becomes
// "_"; a leading digit gets a "_" in front; a Python keyword gets a "_" appended. Text without any
// letter or digit gives the empty text (no name).
QString sanitize_variable_name(const QString& text);

}  // namespace tessary::Utils
