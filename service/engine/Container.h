#pragma once

#include "engine/OpenGlEngineObject.h"

#include <QList>
#include <QPointer>
#include <QQmlListProperty>

namespace OndrixQt3DEngine {

// Groups scene objects without a transform of its own: discovery walks through it. Objects
// written inside it in QML land in `descendants`; their QObject parent (the enclosing object)
// owns them, the list does not.
class Container : public OpenGlEngineObject {
    Q_OBJECT
    Q_PROPERTY(QQmlListProperty<QObject> descendants READ descendants NOTIFY descendantsChanged)
    Q_CLASSINFO("DefaultProperty", "descendants")

public:
    explicit Container(QObject* parent = nullptr);

    QQmlListProperty<QObject> descendants();

signals:
    void descendantsChanged();

private:
    static void appendDescendant(QQmlListProperty<QObject>* list, QObject* object);
    static int descendantCount(QQmlListProperty<QObject>* list);
    static QObject* descendantAt(QQmlListProperty<QObject>* list, int index);
    static void clearDescendants(QQmlListProperty<QObject>* list);

    // Guarded: an entry that someone else deleted reads as null instead of a dangling pointer.
    QList<QPointer<QObject>> m_descendants;
};

} // namespace OndrixQt3DEngine
