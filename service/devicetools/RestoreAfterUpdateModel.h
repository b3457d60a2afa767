#pragma once

#include "devicetools/MdnBrowserModel.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

namespace OndrixService {

// The device page's wait between the end of a firmware update and the restore of its node's
// settings: when the update reports its end, the node can still be ending the update's last task,
// or be on its way back from its reboot. The model looks at the browser's selected node at once and
// then every retry interval, building the tree again where the node is not usable yet, until the
// node is usable and runs the property task (a bootloader still listed does not); then it says
// restoreDue(). Once the wait limit has passed it says restoreDue()
// all the same, after one last look: the restore then reports that it found no node, instead of
// the update looking complete with the settings lost.
class RestoreAfterUpdateModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(OndrixService::MdnBrowserModel* browser READ browser WRITE setBrowser NOTIFY browserChanged)
    Q_PROPERTY(bool pending READ pending NOTIFY pendingChanged)
    Q_PROPERTY(
        int retryIntervalMs READ retryIntervalMs WRITE setRetryIntervalMs NOTIFY retryIntervalMsChanged)
    Q_PROPERTY(int waitLimitMs READ waitLimitMs WRITE setWaitLimitMs NOTIFY waitLimitMsChanged)

public:
    static constexpr std::chrono::milliseconds kDefaultRetryInterval{250};
    // A device's reboot takes up to 20 s.
    static constexpr std::chrono::milliseconds kDefaultWaitLimit{30000};

    explicit RestoreAfterUpdateModel(QObject* parent = nullptr);

    MdnBrowserModel* browser() const { return m_browser; }
    void setBrowser(MdnBrowserModel* browser);
    // From start() until restoreDue() or cancel().
    bool pending() const { return m_pending; }
    int retryIntervalMs() const { return m_timer.interval(); }
    void setRetryIntervalMs(int interval);
    int waitLimitMs() const { return m_waitLimitMs; }
    void setWaitLimitMs(int limit);

    // Begins the wait anew, also while one runs.
    Q_INVOKABLE void start();
    // Ends a wait without a restore.
    Q_INVOKABLE void cancel();

signals:
    void browserChanged();
    void pendingChanged();
    void retryIntervalMsChanged();
    void waitLimitMsChanged();
    // The node is usable, or the wait is over: the page restores the settings now.
    void restoreDue();

private:
    void look(bool lastLook);
    bool nodeUsable();
    void setPending(bool pending);

    QPointer<MdnBrowserModel> m_browser;
    QTimer m_timer;
    QElapsedTimer m_waited;
    int m_waitLimitMs = static_cast<int>(kDefaultWaitLimit.count());
    bool m_pending = false;
};

} // namespace OndrixService
