#pragma once
// The host's workspace: named variables (arrays, sequences, dictionaries, paths, scalars) that the
// user holds in the host. Tessary reads images from it by "ws." paths.

#include "core/Value.h"

#include <QObject>
#include <QString>

#include <memory>

namespace host {

class WorkspaceManager : public QObject {
    Q_OBJECT
public:
    explicit WorkspaceManager(QObject* parent = nullptr) : QObject(parent) {}

    // The store itself: `get(name)` gives the variable's value, or nullptr for none.
    core::DataDict& workspace() { return *workspace_; }
    const core::DataDict& workspace() const { return *workspace_; }
    // The same store, shared with callers that keep it (the legacy wrapper hands it out).
    std::shared_ptr<core::DataDict> workspace_store() const { return workspace_; }

    // Adds or replaces the given variables; `source` names who sent them.
    virtual void update_workspace_data(const core::DataDict& data, const QString& source = QStringLiteral("jupyter"));
    // A copy of the store.
    virtual core::DataDict get_workspace_data() const { return *workspace_; }

Q_SIGNALS:
    void workspaceChanged(const QString& source);

private:
    std::shared_ptr<core::DataDict> workspace_ = std::make_shared<core::DataDict>();
};

}  // namespace host
