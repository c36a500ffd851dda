#pragma once
// Error kinds that keep the distinctions callers rely on (a wrong argument type, a missing attribute,
// a bad value). what() is the user-facing text.

#include <stdexcept>

namespace core {

struct TypeError : std::runtime_error { using std::runtime_error::runtime_error; };
struct ValueError : std::runtime_error { using std::runtime_error::runtime_error; };
struct AttributeError : std::runtime_error { using std::runtime_error::runtime_error; };
struct KeyError : std::runtime_error { using std::runtime_error::runtime_error; };

}  // namespace core
