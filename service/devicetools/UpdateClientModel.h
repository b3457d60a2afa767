#pragma once

#include "devicetools/DeviceLibraries.h"
#include "devicetools/LibraryCallQueue.h"
#include "devicetools/MdnBrowserModel.h"
#include "entities/Storage.h"

#include <Ondrix/DeviceUpdate/IDeviceUpdateSession.h>
#include <Ondrix/InterfaceContract/InterfacePtr.h>
#include <Ondrix/UpdateClient/IDeviceImageBuildSession.h>
#include <Ondrix/UpdateClient/IUpdateServer.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace OndrixService {

// The firmware update of the node selected in a device browser: the node's identity, the image
// versions the chosen update server offers for it (the installed one marked), the server's build
// of the chosen version, its download, and the flash through the device update library, which
// runs on the update session's own thread. The dialog polls refreshProgress() while the state is
// DOWNLOADING or FLASHING.
//
// Every request to the server and every call of the update (list, build, status, image download,
// flash start and progress) runs on the model's call queue, one at a time, off the GUI thread:
// busy is true while the model waits for one, and its result arrives on the GUI thread. cancel()
// stops the wait (the call ends on its own; its result is dropped), and so does a call that
// outlasts its time-out. Every failure ends as a text in errorMessage, in plain words, never as an
// exception, and in the state ERROR_ (a refresh of the list ends in DONE all the same); the
// library's own text goes to the log. The node's identity is read on the queue too: the read
// starts a task on the node, which a silent node holds for seconds. What needs the identity (the
// list, a build, a flash) asked for while it is read waits for it; an identity read for a node
// that is no longer selected when it arrives is dropped.
//
// The libraries come from the browser's set, so everything but the state's polls needs the
// browser. The update server is read from the storage at every request: the developers page may
// have chosen another one meanwhile.
class UpdateClientModel : public QObject {
    Q_OBJECT
    // Read-only: QML that wrote a state would leave it without the session that state polls.
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage WRITE setError NOTIFY errorMessageChanged)
    Q_PROPERTY(OndrixService::Storage* storage READ storage WRITE setStorage NOTIFY storageChanged)
    Q_PROPERTY(QStringList firmwareVersions READ firmwareVersions NOTIFY firmwareVersionsChanged)
    Q_PROPERTY(int firmwareCount READ firmwareCount NOTIFY firmwareVersionsChanged)
    Q_PROPERTY(float progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(int selectedFirmwareId READ selectedFirmwareId WRITE setSelectedFirmwareId NOTIFY
                   selectedFirmwareIdChanged)
    Q_PROPERTY(int installedFirmwareId READ installedFirmwareId WRITE setInstalledFirmwareId NOTIFY
                   installedFirmwareIdChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(int requestTimeoutMs READ requestTimeoutMs WRITE setRequestTimeoutMs NOTIFY timeoutsChanged)
    Q_PROPERTY(int downloadTimeoutMs READ downloadTimeoutMs WRITE setDownloadTimeoutMs NOTIFY timeoutsChanged)

public:
    enum State {
        READY_TO_DOWNLOAD = 0, // a version is selected and can be built and flashed
        DOWNLOADING = 1,       // the server builds the image; refreshProgress() polls the build
        FLASHING = 2,          // the update session writes the image; refreshProgress() polls it
        DONE = 3,              // idle, nothing selected
        ERROR_ = 4,            // the last operation failed; errorMessage says why
    };
    Q_ENUM(State)

    // How long a server build may stay in progress before the model gives up on it: a server
    // that never ends a build would otherwise hold the dialog for ever.
    static constexpr std::chrono::milliseconds kDefaultBuildTimeout = std::chrono::minutes(10);
    // How long the model waits for one request's answer (the list, a build's start or status, a
    // flash's start or status), and for the image's download, before it reports the server as not
    // answering. Above the update client's own bounds for a request that trickles, so that the
    // library's more precise text usually comes first.
    static constexpr int kDefaultRequestTimeoutMs = 60000;
    static constexpr int kDefaultDownloadTimeoutMs = 200000;

    using BuildSessionPtr =
        Ondrix::InterfaceContract::InterfacePtr<Ondrix::UpdateClient::IDeviceImageBuildSession>;
    using UpdateSessionPtr =
        Ondrix::InterfaceContract::InterfacePtr<Ondrix::DeviceUpdate::IDeviceUpdateSession>;
    using ImagePtr = std::shared_ptr<std::vector<uint8_t>>;

    explicit UpdateClientModel(QObject* parent = nullptr);
    // Releasing a running update session waits for its worker; a request still out is left to
    // end on the call queue's thread.
    ~UpdateClientModel() override;

    State state() const { return m_state; }
    QString errorMessage() const { return m_errorMessage; }
    Storage* storage() const { return m_storage; }
    void setStorage(Storage* storage);
    // The list read by the last refresh, held: each read shares it.
    QStringList firmwareVersions() const { return m_firmwareVersions; }
    int firmwareCount() const { return m_firmwareVersions.size(); }
    float progress() const { return m_progress; }
    void setProgress(float progress);
    int selectedFirmwareId() const { return m_selectedFirmwareId; }
    // Selects a version: READY_TO_DOWNLOAD, or DONE for a negative id. Says so also when nothing
    // changed.
    void setSelectedFirmwareId(int id);
    int installedFirmwareId() const { return m_installedFirmwareId; }
    void setInstalledFirmwareId(int id);
    bool busy() const { return m_busy; }
    int requestTimeoutMs() const { return m_requestTimeoutMs; }
    void setRequestTimeoutMs(int timeout);
    int downloadTimeoutMs() const { return m_downloadTimeoutMs; }
    void setDownloadTimeoutMs(int timeout);

    // A text: the state becomes ERROR_, and the text goes to the log. The empty text: an ERROR_
    // state becomes DONE, others stay.
    void setError(const QString& text);

    std::chrono::milliseconds buildTimeout() const { return m_buildTimeout; }
    void setBuildTimeout(std::chrono::milliseconds timeout) { m_buildTimeout = timeout; }

    // Asks for the version list of the identity read last; nothing selected in DONE at once. The
    // list arrives later, the installed version marked (firmwareListRefreshed), or a failure,
    // and the state stays DONE whatever happened.
    Q_INVOKABLE void refreshFirmwareList();

    // Reads the library's version list into versions, in its order, as far as it goes (a failure
    // part way throws with the versions read before it kept); installed becomes the index of the
    // last version equal to installedVersion, or -1.
    using VersionsPtr = Ondrix::InterfaceContract::InterfacePtr<Ondrix::UpdateClient::IConstStringArray>;
    static void readVersionList(const VersionsPtr& list, const std::string& installedVersion,
                                QStringList& versions, int& installed);

    // Has the server build the selected version: DOWNLOADING with progress 0 at once.
    Q_INVOKABLE void beginDownloadFirmware();

    // One poll of the build (a finished build is downloaded and its flash begun) or of the flash;
    // nothing in the other states, nor while a call is out.
    Q_INVOKABLE void refreshProgress();

    // Flashes the downloaded image into the selected node's device: FLASHING with progress 0.
    Q_INVOKABLE void beginFlash();

    // Stops waiting for the call that is out: its result, when it comes, is dropped. A build
    // waited for is given up (READY_TO_DOWNLOAD again); a flash cannot be stopped and goes on.
    Q_INVOKABLE void cancel();

    // Reads the selected node's identity on the call queue: busy until it is in. What a failure
    // leaves is what was read before it, so an identity of another node never stays behind.
    Q_INVOKABLE void refreshDeviceProperties();

    // The browser whose network and selected node the model works on, and whose libraries it calls.
    Q_INVOKABLE void setMdnBrowser(OndrixService::MdnBrowserModel* inp);

signals:
    void firmwareVersionsChanged();
    // A refresh of the list has ended, with the list or with a failure.
    void firmwareListRefreshed();
    void stateChanged();
    void progressChanged();
    void selectedFirmwareIdChanged();
    void installedFirmwareIdChanged();
    // The flash is done; installedFirmwareId then takes the selected version.
    void flashFinished();
    void storageChanged();
    void errorMessageChanged();
    void busyChanged();
    void timeoutsChanged();

private:
    using ServerPtr = Ondrix::InterfaceContract::InterfacePtr<Ondrix::UpdateClient::IUpdateServer>;
    // Runs on the GUI thread with the model, when the call's result is still wanted.
    using Delivery = std::function<void(UpdateClientModel&)>;

    // The selected node's identity, as the library gives it.
    struct Identity {
        std::string serialNumber;
        std::string hardwareName;
        std::string hardwareVersion;
        std::string firmwareName;
        std::string firmwareVersion;
        std::string imageVersion;
    };

    // The update client and the address of the server the storage names as the chosen one.
    struct Target {
        DeviceLibraries::UpdateClientPtr library;
        std::string address;
    };

    void setState(State state);
    void setBusy(bool busy);
    // Runs body; what it throws becomes errorMessage: the text of the library that failed, or
    // "unknown error" for anything else (also for a failure without a text, which would otherwise
    // clear the error instead of reporting it).
    void attempt(const std::function<void()>& body);
    // Fills target; else reports why not and runs failed.
    bool serverTarget(Target& target, const std::function<void()>& failed);
    // Sends call to the queue and waits for it, busy, at most timeoutMs; a call that outlasts it
    // ends the wait with the server reported as not answering (when address names one) and
    // timedOut run.
    void startCall(int timeoutMs, const std::string& request, const std::string& address,
                   std::function<void()> timedOut, std::function<Delivery()> call);
    // The result of the call that is out will be dropped.
    void dropCall();
    void callTimedOut();
    MdnBrowserModel& browser() const;
    DeviceLibraries::DeviceUpdatePtr boundDeviceUpdate() const;
    void pollBuild();
    void pollFlash();
    // The version list's request for the identity read last; listDone ends a refresh that sent none.
    void requestFirmwareList(const std::function<void()>& listDone,
                             const std::shared_ptr<QStringList>& previous);
    // While the identity is being read: keeps next, replacing what was kept, to be run once the
    // read ends (read false when it failed or timed out), and answers true. Else false.
    bool afterIdentity(std::function<void(bool read)> next);
    void identityArrived(bool read);

    Identity m_identity;
    // The identity's read is out; what needs the identity waits for it in m_afterIdentity.
    bool m_identityPending = false;
    std::function<void(bool)> m_afterIdentity;
    // In the server's order, as the last refresh read it.
    QStringList m_firmwareVersions;
    QPointer<MdnBrowserModel> m_browser;
    QPointer<Storage> m_storage;
    UpdateSessionPtr m_updateSession;
    BuildSessionPtr m_buildSession;
    std::string m_buildAddress;
    State m_state = DONE;
    float m_progress = 0.0f;
    QString m_errorMessage;
    int m_selectedFirmwareId = -1;
    int m_installedFirmwareId = -1;
    // From the build's download to the flash's start, which takes it.
    ImagePtr m_deviceImage;
    std::chrono::steady_clock::time_point m_buildStarted;
    std::chrono::milliseconds m_buildTimeout = kDefaultBuildTimeout;
    int m_requestTimeoutMs = kDefaultRequestTimeoutMs;
    int m_downloadTimeoutMs = kDefaultDownloadTimeoutMs;
    bool m_busy = false;
    // Counts the calls sent; a result whose call is not the last one sent, or was dropped, is
    // not wanted.
    quint64 m_ticket = 0;
    QTimer m_requestTimer;
    std::function<void()> m_timedOut;
    LibraryCallQueue m_calls{this};
};

} // namespace OndrixService
