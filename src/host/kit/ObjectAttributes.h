#pragma once
// Duck-typed attribute questions on host objects: an attribute is a Qt property, static (declared
// with Q_PROPERTY) or dynamic (set with setProperty at run time).

#include <QObject>
#include <QString>
#include <QVariant>

namespace host {

// Whether `object` (may be null) has an attribute `name`. A null object has none.
bool hasAttribute(const QObject* object, const QString& name);

// The attribute's value; an invalid QVariant when the object or the attribute is missing.
QVariant attribute(const QObject* object, const QString& name);

// The attribute's value as an object, or nullptr when it is missing, null or not an object.
QObject* objectAttribute(const QObject* object, const QString& name);

// The class name without its namespace, as the host's error texts show it.
QString plainClassName(const QObject* object);

}  // namespace host
