#pragma once
// The host's user-interface manager: its dock manager hands out the host's dock widgets by id
// ("explorer", "terminal", "variables", "extensions", "logging") and may carry a `logger`.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace host {

// A host logger: records each line (tests read them) and writes it to the "host" log category.
class HostLogger : public QObject {
    Q_OBJECT
public:
    explicit HostLogger(QObject* parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE virtual void info(const QString& message);
    const QStringList& records() const { return records_; }

private:
    QStringList records_;
};

class DockManager : public QObject {
    Q_OBJECT
public:
    explicit DockManager(QObject* parent = nullptr) : QObject(parent) {}

    // The host's dock widget with this id, or nullptr.
    Q_INVOKABLE virtual QWidget* get_dock_widget(const QString& id) const;
    void register_dock_widget(const QString& id, QWidget* widget);

    // Gives the manager a `logger` attribute (a dynamic property: a dock manager without one has none).
    void set_logger(HostLogger* logger);

private:
    QHash<QString, QPointer<QWidget>> docks_;
};

class UiManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* dock_manager READ dock_manager WRITE set_dock_manager)
public:
    explicit UiManager(QObject* parent = nullptr) : QObject(parent) {}
    QObject* dock_manager() const { return dock_manager_; }
    void set_dock_manager(QObject* manager) { dock_manager_ = manager; }

private:
    QPointer<QObject> dock_manager_;
};

}  // namespace host
