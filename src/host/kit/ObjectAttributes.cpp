/*
 * Answers attribute questions through Qt's property system, with hasAttribute() as the gate for
 * the other lookups.
 */
#include "host/kit/ObjectAttributes.h"

#include <QMetaObject>

namespace host {

bool hasAttribute(const QObject* object, const QString& name)
{
    if (!object) return false;
    const QByteArray key = name.toUtf8();
    // The meta-object knows declared properties, inherited ones included; those added at run time
    // are listed only by the object itself.
    return object->metaObject()->indexOfProperty(key.constData()) >= 0 || object->dynamicPropertyNames().contains(key);
}

QVariant attribute(const QObject* object, const QString& name)
{
    if (!hasAttribute(object, name)) return {};
    return object->property(name.toUtf8().constData());
}

QObject* objectAttribute(const QObject* object, const QString& name)
{
    const QVariant value = attribute(object, name);
    return value.canConvert<QObject*>() ? value.value<QObject*>() : nullptr;
}

// Needs a non-null object. "host::DockManager" has its last separator at 4, so the text from 6 on,
// "DockManager", is returned.
QString plainClassName(const QObject* object)
{
    const QString name = QString::fromLatin1(object->metaObject()->className());
    const qsizetype separator = name.lastIndexOf(QLatin1String("::"));
    return separator < 0 ? name : name.mid(separator + 2);
}

}  // namespace host
