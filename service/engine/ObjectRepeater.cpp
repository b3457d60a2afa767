/*
 * Turns a model value into a row of delegate instances and keeps that row in step with later
 * writes. Writes made before completion are only stored; componentComplete applies them, and from
 * then on each accepted write ends in synchronise. That pass trims the list from its end, then
 * creates what is missing. Creating an instance can run QML handlers that write to the repeater
 * again, so a nested call only asks the running pass to start over.
 */
#include "engine/ObjectRepeater.h"

#include "shell/Logging.h"
#include "shell/QmlBoundary.h"

#include <QDebug>
#include <QJSValue>
#include <QQmlContext>
#include <QQmlListReference>

namespace OndrixQt3DEngine {

namespace {

// What a model write asks for.
struct Entries {
    enum Kind { List, Number, ObjectList, Other } kind = Other;
    QVariantList list;
    int number = 0;
    QQmlListReference objects;

    int count() const {
        switch (kind) {
        case List:
            return list.size();
        case Number:
            return number;
        case ObjectList:
            return objects.count();
        default:
            return 0;
        }
    }
    QVariant valueAt(int index) const {
        switch (kind) {
        case List:
            return list.at(index);
        case Number:
            return index + 1; // entries are numbered from 1
        default: {
            QObject* object = objects.at(index);
            return object ? object->property("value") : QVariant();
        }
        }
    }
};

Entries entriesOf(QVariant model) {
    // A JavaScript value is unwrapped first, so that an array written from QML is seen as a list
    // by the tests below.
    if (model.userType() == qMetaTypeId<QJSValue>())
        model = model.value<QJSValue>().toVariant();
    Entries entries;
    if (model.userType() == qMetaTypeId<QQmlListReference>()) {
        entries.kind = Entries::ObjectList;
        entries.objects = model.value<QQmlListReference>();
    } else if (model.userType() == QMetaType::Int || model.userType() == QMetaType::Double) {
        entries.kind = Entries::Number;
        entries.number = int(model.toDouble()); // a double is truncated, not rounded
    } else if (model.canConvert<QVariantList>() && model.userType() != QMetaType::QString) {
        // A string is kept out of the list case and falls through to Other, which leaves the
        // instances alone.
        entries.kind = Entries::List;
        entries.list = model.toList();
    }
    return entries;
}

} // namespace

ObjectRepeater::ObjectRepeater(QObject* parent) : Container(parent) {}

ObjectRepeater::~ObjectRepeater() = default;

void ObjectRepeater::componentComplete() {
    if (m_completed)
        return;
    m_completed = true;
    OndrixService::guardQmlCall("ObjectRepeater::componentComplete", [&] { synchronise(); });
}

void ObjectRepeater::setDelegate(QQmlComponent* delegate) {
    if (delegate == m_delegate)
        return;
    m_delegate = delegate;
    // Instances of the old delegate cannot be adapted, so all go before the pass. With a null
    // delegate none are made in their place.
    if (m_completed) {
        OndrixService::guardQmlCall("ObjectRepeater::setDelegate", [&] {
            removeAllInstances();
            synchronise();
        });
    }
    emit delegateChanged();
}

void ObjectRepeater::setModel(const QVariant& model) {
    m_model = model;
    if (m_completed) {
        OndrixService::guardQmlCall("ObjectRepeater::setModel", [&] {
            // The kind is checked before the removal because synchronise makes nothing for Other,
            // and the old instances would be lost without replacement.
            if (m_recreateElementsOnResize && entriesOf(m_model).kind != Entries::Other)
                removeAllInstances();
            synchronise();
        });
    }
    emit modelChanged();
}

// Positions are those of the surviving instances: once the first of three is destroyed elsewhere,
// index 0 gives the former second.
QObject* ObjectRepeater::objectAt(int index) const {
    if (index < 0 || index >= m_instances.size())
        return nullptr;
    return m_instances.at(index);
}

int ObjectRepeater::getObjectsCount() const {
    return m_instances.size();
}

void ObjectRepeater::forgetDestroyed() {
    m_instances.removeAll(QPointer<QObject>());
}

void ObjectRepeater::synchronise() {
    if (m_synchronising) {
        m_synchroniseAgain = true;
        return;
    }
    m_synchronising = true;
    do {
        m_synchroniseAgain = false;
        forgetDestroyed();
        if (!m_delegate)
            break;
        const Entries entries = entriesOf(m_model);
        if (entries.kind == Entries::Other)
            break;
        // A negative number counts as zero entries. With three instances kept and a model of 5,
        // the loops below remove none and create indexes 3 and 4 with values 4 and 5; the kept
        // ones are not given new values.
        const int target = qMax(0, entries.count());
        while (m_instances.size() > target)
            removeLast();
        // Stops early when a handler has asked for another pass, since entries was read from a
        // model that may have been replaced.
        for (int index = m_instances.size(); index < target && !m_synchroniseAgain; ++index)
            createInstance(index, entries.valueAt(index));
    } while (m_synchroniseAgain);
    m_synchronising = false;
}

void ObjectRepeater::removeLast() {
    QPointer<QObject> instance = m_instances.takeLast();
    if (!instance)
        return;
    // A model write may come from a handler inside this very instance: it goes once the
    // handler has returned.
    instance->setParent(nullptr);
    instance->deleteLater();
}

void ObjectRepeater::removeAllInstances() {
    forgetDestroyed();
    for (const QPointer<QObject>& instance : std::as_const(m_instances)) {
        if (!instance)
            continue;
        instance->setParent(nullptr);
        // Deferred deletion also keeps the destroyed signal, and so forgetDestroyed, from changing
        // the list during this iteration.
        instance->deleteLater();
    }
    m_instances.clear();
}

void ObjectRepeater::createInstance(int index, const QVariant& modelValue) {
    QQmlContext* creationContext = m_delegate->creationContext();
    // A child of the delegate's creation context, so its bindings still resolve names from where
    // it was declared. Both properties are set before beginCreate, so the instance finds them from
    // the start.
    auto* context = new QQmlContext(creationContext ? creationContext : qmlContext(this));
    context->setContextProperty(QStringLiteral("index"), index);
    context->setContextProperty(QStringLiteral("model"), modelValue);
    QObject* instance = m_delegate->beginCreate(context);
    if (!instance) {
        qCWarning(OndrixService::lcEngine).noquote() << "The repeater's delegate made no object for entry"
                                                     << index << ":" << m_delegate->errorString();
        // No instance exists to own the context, so it is deleted by hand.
        delete context;
        // Not appended: the entry stays without an instance.
        return;
    }
    // The context goes with its instance.
    context->setParent(instance);
    // Beside the repeater, so its completion finds the same transform and viewport.
    instance->setParent(parent());
    // Listed before completeCreate, so that a model write from the instance's own completion
    // counts it and can remove it.
    m_instances.append(instance);
    // An instance destroyed elsewhere leaves the list at once.
    connect(instance, &QObject::destroyed, this, &ObjectRepeater::forgetDestroyed);
    m_delegate->completeCreate();
}

} // namespace OndrixQt3DEngine
