#pragma once
// The host's theme manager: the theme in use, an object with a `name`.

#include <QObject>
#include <QPointer>
#include <QString>

namespace host {

class Theme : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName)
public:
    explicit Theme(const QString& name, QObject* parent = nullptr) : QObject(parent), name_(name) {}
    QString name() const { return name_; }
    void setName(const QString& name) { name_ = name; }

private:
    QString name_;
};

class ThemeManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* current_theme READ current_theme WRITE set_current_theme)
public:
    // Starts with a theme named `themeName`, owned by the manager.
    explicit ThemeManager(const QString& themeName = QStringLiteral("Dark"), QObject* parent = nullptr);

    QObject* current_theme() const { return current_theme_; }
    void set_current_theme(QObject* theme) { current_theme_ = theme; }

private:
    QPointer<QObject> current_theme_;
};

}  // namespace host
