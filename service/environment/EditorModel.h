#pragma once

#include "environment/core/BackgroundRun.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <memory>
#include <utility>

namespace OndrixService {

class RigidEditorField;
class RigidFieldEdit;

// What every model of the environment editor's pages takes from its page: the field editor
// whose field it works on, and whether a run of its own is going (busy, which only the run's
// start and end change; a model without a run is never busy).
class EditorModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        OndrixService::RigidFieldEdit* fieldEdit READ fieldEdit WRITE setFieldEdit NOTIFY fieldEditChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    RigidFieldEdit* fieldEdit() const;
    // Signals only a real change; a model may refuse the write or act on every one it takes.
    Q_INVOKABLE void setFieldEdit(OndrixService::RigidFieldEdit* fieldEdit);
    bool busy() const { return m_busy; }

signals:
    void fieldEditChanged();
    void busyChanged();

protected:
    explicit EditorModel(QObject* parent = nullptr);

    // The field editor's field, when there is an editor holding one.
    std::shared_ptr<RigidEditorField> field() const;
    // "<Model>::<method>": the name a call from QML logs under.
    QByteArray qmlMethod(const char* method) const;

    // Whether a field editor written now is taken (all are, unless the model says otherwise).
    virtual bool takesFieldEdit() const { return true; }
    // After every field editor taken, changed or not.
    virtual void fieldEditTaken() {}

    // Busy follows the run: set as it starts, cleared once it is joined or cancelled.
    template <class Worker> void startRun(BackgroundRun<Worker>& run, std::shared_ptr<Worker> worker) {
        run.start(std::move(worker));
        setBusy(true);
    }
    // Joins a run whose work has returned; true when it did.
    template <class Worker> bool endRunIfReturned(BackgroundRun<Worker>& run) {
        if (!run.joinIfFinished()) {
            return false;
        }
        setBusy(false);
        return true;
    }
    // Waits for the run's thread, which has ended or is about to.
    template <class Worker> void endRun(BackgroundRun<Worker>& run) {
        run.join();
        setBusy(false);
    }
    // Stops the run and waits for it.
    template <class Worker> void cancelRun(BackgroundRun<Worker>& run) {
        run.cancel();
        setBusy(false);
    }

private:
    void setBusy(bool busy);

    QPointer<RigidFieldEdit> m_fieldEdit;
    bool m_busy = false;
};

} // namespace OndrixService
