#pragma once

#include "engine/Container.h"

#include <QList>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlParserStatus>
#include <QVariant>

namespace OndrixQt3DEngine {

// One instance of `delegate` per entry of `model`, for scene objects that are not visual items.
// Instances sit beside the repeater (children of its QObject parent), so they find the same
// transform and viewport; each sees "index" and "model" in its context.
class ObjectRepeater : public Container, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QQmlComponent* delegate READ delegate WRITE setDelegate NOTIFY delegateChanged)
    // A list (its length), a number (that many entries, numbered from 1) or a QML object list
    // (each object's "value"); another kind leaves the instances as they are.
    Q_PROPERTY(QVariant model READ model WRITE setModel NOTIFY modelChanged)
    // True: every model write makes all instances anew. False: only the missing ones are added
    // or the surplus removed at the end.
    Q_PROPERTY(bool recreateElementsOnResize MEMBER m_recreateElementsOnResize NOTIFY
                   recreateElementsOnResizeChanged)

public:
    explicit ObjectRepeater(QObject* parent = nullptr);
    // The instances are not the repeater's: they go with its parent.
    ~ObjectRepeater() override;

    void classBegin() override {}
    void componentComplete() override;

    QQmlComponent* delegate() const { return m_delegate; }
    void setDelegate(QQmlComponent* delegate);
    QVariant model() const { return m_model; }
    void setModel(const QVariant& model);

    Q_INVOKABLE QObject* objectAt(int index) const;
    Q_INVOKABLE int getObjectsCount() const;

signals:
    void modelChanged();
    void delegateChanged();
    void recreateElementsOnResizeChanged();

private:
    void synchronise();
    void removeAllInstances();
    void removeLast();
    // Drops instances that were destroyed elsewhere.
    Q_SLOT void forgetDestroyed();
    void createInstance(int index, const QVariant& modelValue);

    QVariant m_model;
    QPointer<QQmlComponent> m_delegate;
    QList<QPointer<QObject>> m_instances;
    bool m_completed = false;
    // A write made while instances are being made (from an instance's completion) is applied
    // once the running pass has finished.
    bool m_synchronising = false;
    bool m_synchroniseAgain = false;
    bool m_recreateElementsOnResize = true;
};

} // namespace OndrixQt3DEngine
