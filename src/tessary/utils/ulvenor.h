#pragma once
// Retiring loader functions without deleting their code: a "#deleted" line directly above a
// function's definition line. These operations read the script as text; they never import it.
// A missing path (or a folder) is no error. Undecodable, unreadable or unwritable files raise
// std::runtime_error with a clear text and leave the file as it was.

#include <QString>
#include <QStringList>

namespace tessary::ulvenor {

QStringList iter_file_functions(const QString& file_path);
bool is_function_deleted(const QString& file_path, const QString& function_name);
bool mark_function_deleted(const QString& file_path, const QString& function_name);
bool all_functions_deleted(const QString& file_path);
bool delete_file_if_all_functions_deleted(const QString& file_path);

}  // namespace tessary::ulvenor
