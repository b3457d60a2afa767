/*
 * Holds the field editor that a page model works on and reports changes of it and of the busy
 * flag; a derived model steers each write through takesFieldEdit before it and fieldEditTaken
 * after it.
 */
#include "environment/EditorModel.h"

#include "environment/RigidFieldEdit.h"
#include "shell/QmlBoundary.h"

#include <QMetaObject>

#include <cstring>

namespace OndrixService {

EditorModel::EditorModel(QObject* parent) : QObject(parent) {}

RigidFieldEdit* EditorModel::fieldEdit() const {
    return m_fieldEdit.data();
}

void EditorModel::setFieldEdit(RigidFieldEdit* fieldEdit) {
    guardQmlCall(qmlMethod("setFieldEdit").constData(), [&] {
        if (!takesFieldEdit()) {
            return;
        }
        if (m_fieldEdit != fieldEdit) {
            m_fieldEdit = fieldEdit;
            emit fieldEditChanged();
        }
        // Outside the comparison, so writing the same editor again still reaches the derived
        // model.
        fieldEditTaken();
    });
}

std::shared_ptr<RigidEditorField> EditorModel::field() const {
    return m_fieldEdit ? m_fieldEdit->getField() : nullptr;
}

QByteArray EditorModel::qmlMethod(const char* method) const {
    // The class name without its namespace, as the models have always logged.
    const char* name = metaObject()->className();
    // The last colon of "OndrixService::X" precedes "X"; a name without one is kept whole.
    if (const char* last = std::strrchr(name, ':')) {
        name = last + 1;
    }
    return QByteArray(name) + "::" + method;
}

void EditorModel::setBusy(bool busy) {
    if (m_busy != busy) {
        m_busy = busy;
        emit busyChanged();
    }
}

} // namespace OndrixService
