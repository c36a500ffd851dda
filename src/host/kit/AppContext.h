#pragma once
// The host application context: a registry of named components. Components are QObjects; their
// attributes are Qt properties (static or dynamic) and their methods Q_INVOKABLE, so that code written
// against the host's duck-typed interface can ask whether a member exists.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

namespace host {

class WorkspaceManager;

class AppContext : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* main_window READ main_window WRITE set_main_window)
public:
    explicit AppContext(QObject* parent = nullptr);

    // The component registered under `name` ("workspace_manager", "theme_manager",
    // "toolbox_manager", "ui_manager"), or nullptr.
    Q_INVOKABLE QObject* get_component(const QString& name) const;
    void register_component(const QString& name, QObject* component);

    QObject* main_window() const { return main_window_; }
    void set_main_window(QObject* window) { main_window_ = window; }

    // The workspace manager, when one is registered.
    WorkspaceManager* workspace_manager() const;

    // A context with the four standard components, owned by the context: an empty workspace, the
    // theme "Dark", no loaded toolboxes, and a dock manager with a logger but no docks yet.
    static AppContext* createDefault(QObject* parent = nullptr);

private:
    QHash<QString, QPointer<QObject>> components_;
    QPointer<QObject> main_window_;
};

}  // namespace host
