#include "devicetools/RestoreAfterUpdateModel.h"

#include "shell/LibraryWrappers.h"
#include "shell/QmlBoundary.h"

#include <Ondrix/DeviceNetwork/TaskIds.h>

#include <algorithm>

namespace OndrixService {

namespace DN = Ondrix::DeviceNetwork;

RestoreAfterUpdateModel::RestoreAfterUpdateModel(QObject* parent) : QObject(parent) {
    m_timer.setInterval(static_cast<int>(kDefaultRetryInterval.count()));
    connect(&m_timer, &QTimer::timeout, this,
            [this] { look(m_waited.isValid() && m_waited.elapsed() >= m_waitLimitMs); });
}

void RestoreAfterUpdateModel::setBrowser(MdnBrowserModel* browser) {
    if (browser == m_browser)
        return;
    m_browser = browser;
    emit browserChanged();
}

void RestoreAfterUpdateModel::setRetryIntervalMs(int interval) {
    interval = std::max(interval, 1);
    if (interval == m_timer.interval())
        return;
    m_timer.setInterval(interval);
    emit retryIntervalMsChanged();
}

void RestoreAfterUpdateModel::setWaitLimitMs(int limit) {
    limit = std::max(limit, 0);
    if (limit == m_waitLimitMs)
        return;
    m_waitLimitMs = limit;
    emit waitLimitMsChanged();
}

void RestoreAfterUpdateModel::start() {
    m_timer.stop();
    m_waited.start();
    setPending(true);
    // The first look is never the last: a node that is back at once is restored at once.
    look(false);
}

void RestoreAfterUpdateModel::cancel() {
    m_timer.stop();
    m_waited.invalidate();
    setPending(false);
}

void RestoreAfterUpdateModel::look(bool lastLook) {
    if (!m_pending)
        return;
    if (!nodeUsable() && !lastLook) {
        if (!m_timer.isActive())
            m_timer.start();
        return;
    }
    m_timer.stop();
    m_waited.invalidate();
    setPending(false);
    emit restoreDue();
}

bool RestoreAfterUpdateModel::nodeUsable() {
    return guardQmlCall("RestoreAfterUpdateModel::nodeUsable", false, [&] {
        if (!m_browser)
            return false;
        // Any change of the network is looked at: the node's return, its last task's end.
        m_browser->refreshDevicesTree(true);
        // Another poll of the tree may have taken that change already; a node whose task ended
        // is then idle in a tree that needs no new build.
        if (!m_browser->editEnabled())
            m_browser->refreshSelectedNodeHandle();
        // A firmware write ends before its device leaves the bootloader, whose node tells the
        // same identity: only the application, which runs the property task, takes settings.
        return m_browser->editEnabled() &&
               DN::nodeIsTaskSupported(m_browser->network(), m_browser->selectedNodeHandle(),
                                       DN::PropertyManagerTaskId);
    });
}

void RestoreAfterUpdateModel::setPending(bool pending) {
    if (pending == m_pending)
        return;
    m_pending = pending;
    emit pendingChanged();
}

} // namespace OndrixService
