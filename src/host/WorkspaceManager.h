#pragma once
// The host's workspace: named variables (arrays, sequences, dictionaries, paths, scalars) that the
// user holds in the host. Tessary reads images from it by "ws." paths.

#include "core/Value.h"

#include <QObject>
#include <QString>

namespace host {

class WorkspaceManager : public QObject {
    Q_OBJECT
public:
    explicit WorkspaceManager(QObject* parent = nullptr) : QObject(parent) {}

    core::DataDict& workspace() { return workspace_; }
    const core::DataDict& workspace() const { return workspace_; }

    // Adds or replaces the given variables; `source` names who sent them.
    void update_workspace_data(const core::DataDict& data, const QString& source = QStringLiteral("jupyter"));
    core::DataDict get_workspace_data() const { return workspace_; }

Q_SIGNALS:
    void workspaceChanged(const QString& source);

private:
    core::DataDict workspace_;
};

}  // namespace host
