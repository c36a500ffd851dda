#pragma once
// A load that stopped because the user kept the images on screen (Cancel at the unsaved-changes
// question): nothing changed, and nothing failed. Whoever reports the outcome of a load catches it
// before its error handling and says the load was cancelled.

#include <QString>

#include <stdexcept>

namespace tessary {

class BrevantClass;

class LoadCancelled : public std::runtime_error {
public:
    LoadCancelled();
};

// "Loading cancelled: nothing changed." on the window's status bar, and an info record.
void reportLoadCancelled(BrevantClass& window);

}  // namespace tessary
