#pragma once
// The one error kind of the file module: what() names the file and says what is wrong with it.

#include <QString>

#include <stdexcept>

namespace host {

struct FileIOError : std::runtime_error {
    explicit FileIOError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

}  // namespace host
