#pragma once

#include <QObject>

namespace OndrixQt3DEngine {

// Base of the engine's plain objects. QML makes every object declared inside another one its
// QObject child, and that parent chain is the only scene structure the engine keeps.
class OpenGlEngineObject : public QObject {
    Q_OBJECT
    // The QObject parent, read at the moment of reading; it is fixed once the object is
    // complete, so the signal is never emitted.
    Q_PROPERTY(QObject* nativeParent READ nativeParent NOTIFY nativeParentChanged)

public:
    explicit OpenGlEngineObject(QObject* parent = nullptr);

    QObject* nativeParent() const;

signals:
    void nativeParentChanged();
};

} // namespace OndrixQt3DEngine
