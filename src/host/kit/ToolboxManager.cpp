/*
 * Searches the records linearly by key, so replacing an instance keeps its place in the load
 * order.
 */
#include "host/kit/ToolboxManager.h"

namespace host {

void ToolboxManager::add_toolbox(const QString& key, Toolbox* instance)
{
    for (auto& [existing, record] : toolboxes_)
        if (existing == key) {
            record.instance = instance;
            return;
        }
    toolboxes_.emplace_back(key, ToolboxRecord{instance});
}

}  // namespace host
