/*
 * Updates the store before signalling, so directly connected receivers see the new values.
 */
#include "host/kit/WorkspaceManager.h"

namespace host {

void WorkspaceManager::update_workspace_data(const core::DataDict& data, const QString& source)
{
    workspace_->update(data);
    Q_EMIT workspaceChanged(source);
}

}  // namespace host
