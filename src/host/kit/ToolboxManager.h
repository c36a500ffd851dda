#pragma once
// The host's toolbox manager: the toolboxes loaded in the host, in load order. Each record carries
// the toolbox object (`instance`), which may be missing when the toolbox failed to start.

#include <QObject>
#include <QPointer>
#include <QString>

#include <utility>
#include <vector>

namespace host {

class Toolbox : public QObject {
    Q_OBJECT
public:
    explicit Toolbox(const QString& name, QObject* parent = nullptr) : QObject(parent), name_(name) {}
    Q_INVOKABLE virtual QString get_name() const { return name_; }

private:
    QString name_;
};

struct ToolboxRecord {
    QPointer<Toolbox> instance;
};

// Toolbox key -> record, in load order.
using LoadedToolboxes = std::vector<std::pair<QString, ToolboxRecord>>;

class ToolboxManager : public QObject {
    Q_OBJECT
public:
    explicit ToolboxManager(QObject* parent = nullptr) : QObject(parent) {}

    virtual LoadedToolboxes get_loaded_toolboxes() const { return toolboxes_; }
    // Adds (or replaces) the record under `key`; `instance` may be null.
    void add_toolbox(const QString& key, Toolbox* instance);

private:
    LoadedToolboxes toolboxes_;
};

}  // namespace host
