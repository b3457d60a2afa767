#pragma once

#include "Failure/FailureText.h"
#include "devicetools/DeviceLibraries.h"
#include "devicetools/LibraryCallQueue.h"
#include "devicetools/MdnBrowserModel.h"
#include "devicetools/UpdateFailureText.h"
#include "entities/Storage.h"
#include "entities/core/StorageGroups.h"
#include "shell/LibraryWrappers.h"
#include "shell/Logging.h"
#include "shell/QmlBoundary.h"

#include <Ondrix/DeviceUpdate/IDeviceUpdateSession.h>
#include <Ondrix/InterfaceContract/InterfacePtr.h>
#include <Ondrix/InterfaceContract/Result.h>
#include <Ondrix/UpdateClient/IDeviceImageBuildSession.h>
#include <Ondrix/UpdateClient/IUpdateServer.h>

#include <QDebug>
#include <QMetaType>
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
#include <utility>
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
// library's own text goes to the log. The identity read stays a direct call: it asks the device
// network, which the page's other models use from the GUI thread.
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

    explicit UpdateClientModel(QObject* parent = nullptr) : QObject(parent) {
        static const int storageType = qRegisterMetaType<Storage*>("OndrixService::Storage*");
        (void)storageType;
        m_requestTimer.setSingleShot(true);
        connect(&m_requestTimer, &QTimer::timeout, this, [this] { callTimedOut(); });
    }
    // Releasing a running update session waits for its worker; a request still out is left to
    // end on the call queue's thread.
    ~UpdateClientModel() override = default;

    State state() const { return m_state; }
    QString errorMessage() const { return m_errorMessage; }
    Storage* storage() const { return m_storage; }
    void setStorage(Storage* storage) {
        if (storage == m_storage)
            return;
        m_storage = storage;
        emit storageChanged();
    }
    // The list read by the last refresh, held: each read shares it.
    QStringList firmwareVersions() const { return m_firmwareVersions; }
    int firmwareCount() const { return m_firmwareVersions.size(); }
    float progress() const { return m_progress; }
    void setProgress(float progress) {
        if (progress == m_progress)
            return;
        m_progress = progress;
        emit progressChanged();
    }
    int selectedFirmwareId() const { return m_selectedFirmwareId; }
    // Selects a version: READY_TO_DOWNLOAD, or DONE for a negative id. Says so also when nothing
    // changed.
    void setSelectedFirmwareId(int id) {
        m_selectedFirmwareId = id;
        m_state = id < 0 ? DONE : READY_TO_DOWNLOAD;
        emit stateChanged();
        emit selectedFirmwareIdChanged();
    }
    int installedFirmwareId() const { return m_installedFirmwareId; }
    void setInstalledFirmwareId(int id) {
        if (id == m_installedFirmwareId)
            return;
        m_installedFirmwareId = id;
        emit installedFirmwareIdChanged();
    }
    bool busy() const { return m_busy; }
    int requestTimeoutMs() const { return m_requestTimeoutMs; }
    void setRequestTimeoutMs(int timeout) {
        if (timeout == m_requestTimeoutMs)
            return;
        m_requestTimeoutMs = timeout;
        emit timeoutsChanged();
    }
    int downloadTimeoutMs() const { return m_downloadTimeoutMs; }
    void setDownloadTimeoutMs(int timeout) {
        if (timeout == m_downloadTimeoutMs)
            return;
        m_downloadTimeoutMs = timeout;
        emit timeoutsChanged();
    }

    // A text: the state becomes ERROR_, and the text goes to the log. The empty text: an ERROR_
    // state becomes DONE, others stay.
    void setError(const QString& text) {
        if (!text.isEmpty()) {
            m_state = ERROR_;
            emit stateChanged();
            qCWarning(OndrixService::lcDeviceTools).noquote() << "firmware update failed:" << text;
        } else if (m_state == ERROR_) {
            m_state = DONE;
            emit stateChanged();
        }
        m_errorMessage = text;
        emit errorMessageChanged();
    }

    std::chrono::milliseconds buildTimeout() const { return m_buildTimeout; }
    void setBuildTimeout(std::chrono::milliseconds timeout) { m_buildTimeout = timeout; }

    // Asks for the version list of the identity read last; nothing selected in DONE at once. The
    // list arrives later, the installed version marked (firmwareListRefreshed), or a failure,
    // and the state stays DONE whatever happened.
    Q_INVOKABLE void refreshFirmwareList() {
        guardQmlCall("UpdateClientModel::refreshFirmwareList", [&] {
            setError(QString());
            // A long list is let go on the call queue's thread: freeing it takes time.
            QStringList previous;
            previous.swap(m_firmwareVersions);
            emit firmwareVersionsChanged();
            m_selectedFirmwareId = -1;
            m_state = DONE;
            emit stateChanged();
            emit selectedFirmwareIdChanged();
            const auto listDone = [this] {
                setInstalledFirmwareId(-1);
                if (m_state != DONE)
                    setState(DONE);
                emit firmwareListRefreshed();
            };
            Target target;
            if (!serverTarget(target, listDone))
                return;
            const std::string request = "the version list";
            const Identity identity = m_identity;
            startCall(m_requestTimeoutMs, request, target.address, listDone,
                      [target, identity, request, previous = std::move(previous)]() mutable -> Delivery {
                          previous = QStringList();
                          QStringList versions;
                          int installed = -1;
                          QString failure;
                          const bool done = runLibraryCall(request, target.address, failure, [&] {
                              const ServerPtr server =
                                  Ondrix::UpdateClient::getUpdateServer(target.library, target.address);
                              // The maker's server knows a node's firmware by the node's hardware name.
                              readVersionList(Ondrix::UpdateClient::getDeviceImageVersionList(
                                                  server, identity.hardwareName, identity.hardwareVersion,
                                                  identity.hardwareName, identity.serialNumber),
                                              identity.imageVersion, versions, installed);
                          });
                          return [versions, installed, failure, done](UpdateClientModel& model) {
                              // What a list that failed part way gave stays; nothing is marked then.
                              model.m_firmwareVersions = versions;
                              emit model.firmwareVersionsChanged();
                              model.setInstalledFirmwareId(done ? installed : -1);
                              if (!done)
                                  model.setError(failure);
                              if (model.m_state != DONE)
                                  model.setState(DONE);
                              emit model.firmwareListRefreshed();
                          };
                      });
        });
    }

    // Reads the library's version list into versions, in its order, as far as it goes (a failure
    // part way throws with the versions read before it kept); installed becomes the index of the
    // last version equal to installedVersion, or -1.
    using VersionsPtr = Ondrix::InterfaceContract::InterfacePtr<Ondrix::UpdateClient::IConstStringArray>;
    static void readVersionList(const VersionsPtr& list, const std::string& installedVersion,
                                QStringList& versions, int& installed) {
        installed = -1;
        const uint32_t count = Ondrix::UpdateClient::size(list);
        versions.reserve(static_cast<int>(count));
        for (uint32_t i = 0; i < count; ++i) {
            const std::string version = Ondrix::UpdateClient::get(list, i);
            if (version == installedVersion)
                installed = static_cast<int>(i);
            versions.append(QString::fromUtf8(version.data(), static_cast<int>(version.size())));
        }
    }

    // Has the server build the selected version: DOWNLOADING with progress 0 at once.
    Q_INVOKABLE void beginDownloadFirmware() {
        guardQmlCall("UpdateClientModel::beginDownloadFirmware", [&] {
            setError(QString());
            if (m_selectedFirmwareId < 0 || m_selectedFirmwareId >= m_firmwareVersions.size())
                return setError(QStringLiteral("no firmware selected"));
            const auto failed = [this] { setState(ERROR_); };
            Target target;
            if (!serverTarget(target, failed))
                return;
            const Identity identity = m_identity;
            const std::string version = m_firmwareVersions.at(m_selectedFirmwareId).toStdString();
            m_buildSession.reset();
            setProgress(0.0f);
            setState(DOWNLOADING);
            const std::string request = "the firmware build";
            startCall(m_requestTimeoutMs, request, target.address, failed,
                      [target, identity, version, request]() -> Delivery {
                          BuildSessionPtr session;
                          QString failure;
                          const bool done = runLibraryCall(request, target.address, failure, [&] {
                              const ServerPtr server =
                                  Ondrix::UpdateClient::getUpdateServer(target.library, target.address);
                              session = Ondrix::UpdateClient::beginDeviceImageBuild(
                                  server, identity.hardwareName, identity.hardwareVersion,
                                  identity.hardwareName, version, identity.serialNumber);
                          });
                          return
                              [session, failure, done, address = target.address](UpdateClientModel& model) {
                                  if (!done)
                                      return model.setError(failure);
                                  model.m_buildSession = session;
                                  model.m_buildAddress = address;
                                  model.m_buildStarted = std::chrono::steady_clock::now();
                              };
                      });
        });
    }

    // One poll of the build (a finished build is downloaded and its flash begun) or of the flash;
    // nothing in the other states, nor while a call is out.
    Q_INVOKABLE void refreshProgress() {
        guardQmlCall("UpdateClientModel::refreshProgress", [&] {
            if (m_busy)
                return;
            if (m_state == DOWNLOADING)
                pollBuild();
            else if (m_state == FLASHING)
                pollFlash();
        });
    }

    // Flashes the downloaded image into the selected node's device: FLASHING with progress 0.
    Q_INVOKABLE void beginFlash() {
        guardQmlCall("UpdateClientModel::beginFlash", [&] {
            setError(QString());
            attempt([&] {
                const auto library = boundDeviceUpdate();
                const auto network = browser().network();
                const std::string serialNumber = m_identity.serialNumber;
                // Handed over whole: the model keeps no copy while the library takes its own.
                ImagePtr image = std::move(m_deviceImage);
                if (!image)
                    image = std::make_shared<std::vector<uint8_t>>();
                setProgress(0.0f);
                setState(FLASHING);
                const auto failed = [this] { setState(ERROR_); };
                const std::string request = "the flash";
                startCall(m_requestTimeoutMs, request, std::string(), failed,
                          [library, network, serialNumber, image]() mutable -> Delivery {
                              UpdateSessionPtr session;
                              QString failure;
                              const bool done = runDeviceCall(failure, [&] {
                                  // The library finds the device by its serial number, also across
                                  // its reboots.
                                  session = Ondrix::DeviceUpdate::beginDeviceUpdate(library, network,
                                                                                    serialNumber, *image);
                              });
                              image.reset();
                              return [session, failure, done](UpdateClientModel& model) {
                                  if (!done)
                                      return model.setError(failure);
                                  model.m_updateSession = session;
                              };
                          });
            });
        });
    }

    // Stops waiting for the call that is out: its result, when it comes, is dropped. A build
    // waited for is given up (READY_TO_DOWNLOAD again); a flash cannot be stopped and goes on.
    Q_INVOKABLE void cancel() {
        guardQmlCall("UpdateClientModel::cancel", [&] {
            if (m_state == FLASHING)
                return;
            dropCall();
            if (m_state == DOWNLOADING) {
                m_buildSession.reset();
                setState(READY_TO_DOWNLOAD);
            }
        });
    }

    // Reads the selected node's identity. What a failure leaves is what was read before it, so an
    // identity of another node never stays behind.
    Q_INVOKABLE void refreshDeviceProperties() {
        guardQmlCall("UpdateClientModel::refreshDeviceProperties", [&] {
            m_identity = Identity();
            attempt([&] {
                const auto library = boundDeviceUpdate();
                const auto info = Ondrix::DeviceUpdate::getDeviceInfo(library, browser().network(),
                                                                      browser().selectedNodeHandle());
                if (!info)
                    fail("no identity for the node");
                m_identity.hardwareName = Ondrix::DeviceUpdate::getHardwareName(info);
                m_identity.hardwareVersion = Ondrix::DeviceUpdate::getHardwareVersion(info);
                m_identity.serialNumber = Ondrix::DeviceUpdate::getSerialNumber(info);
                m_identity.firmwareName = Ondrix::DeviceUpdate::getFirmwareName(info);
                m_identity.firmwareVersion = Ondrix::DeviceUpdate::getFirmwareVersion(info);
                m_identity.imageVersion = Ondrix::DeviceUpdate::getImageVersion(info);
            });
        });
    }

    // The browser whose network and selected node the model works on, and whose libraries it calls.
    Q_INVOKABLE void setMdnBrowser(OndrixService::MdnBrowserModel* inp) {
        guardQmlCall("UpdateClientModel::setMdnBrowser", [&] { m_browser = inp; });
    }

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

    [[noreturn]] static void fail(const char* text) {
        throw Ondrix::InterfaceContract::Exception(Ondrix::InterfaceContract::E_FAIL_RESULT, text);
    }

    void setState(State state) {
        m_state = state;
        emit stateChanged();
    }

    void setBusy(bool busy) {
        if (busy == m_busy)
            return;
        m_busy = busy;
        emit busyChanged();
    }

    // Runs body; what it throws becomes errorMessage: the text of the library that failed, or
    // "unknown error" for anything else (also for a failure without a text, which would otherwise
    // clear the error instead of reporting it).
    template <class Body> void attempt(Body&& body) {
        try {
            body();
        } catch (const Ondrix::InterfaceContract::Exception& e) {
            setError(e.message().empty() ? QStringLiteral("unknown error")
                                         : QString::fromStdString(e.message()));
        } catch (...) {
            setError(QStringLiteral("unknown error"));
        }
    }

    // The library's full text of what body threw (empty when it threw something else).
    template <class Body> static bool runGuarded(std::string& libraryText, Body&& body) {
        try {
            body();
            return true;
        } catch (const Ondrix::InterfaceContract::Exception& e) {
            libraryText = e.message();
        } catch (const std::exception& e) {
            libraryText = e.what();
        } catch (...) {
        }
        return false;
    }

    // A request to the server, on the call queue: false with the user's text in failure; the
    // library's text goes to the log.
    template <class Body>
    static bool runLibraryCall(const std::string& request, const std::string& address, QString& failure,
                               Body&& body) {
        std::string libraryText;
        if (runGuarded(libraryText, std::forward<Body>(body)))
            return true;
        failure = libraryText.empty()
                      ? QStringLiteral("unknown error")
                      : QString::fromStdString(describeUpdateServerFailure(request, address, libraryText));
        qCWarning(OndrixService::lcDeviceTools).noquote()
            << "update server request failed:" << QString::fromStdString(libraryText);
        return false;
    }

    // A call of the device update library, on the call queue.
    template <class Body> static bool runDeviceCall(QString& failure, Body&& body) {
        std::string libraryText;
        if (runGuarded(libraryText, std::forward<Body>(body)))
            return true;
        failure = libraryText.empty()
                      ? QStringLiteral("unknown error")
                      : QStringLiteral("Flashing the firmware into the device failed: ") +
                            QString::fromStdString(std::string(OndrixFramework::failureMessage(libraryText)));
        qCWarning(OndrixService::lcDeviceTools).noquote()
            << "device update failed:" << QString::fromStdString(libraryText);
        return false;
    }

    // Fills target; else reports why not and runs failed.
    template <class Failed> bool serverTarget(Target& target, Failed&& failed) {
        try {
            const DeviceLibraries& libraries = browser().libraries();
            if (m_storage && libraries.updateClient) {
                const QString name = m_storage->read(QString::fromLatin1(kUpdateServerGroup),
                                                     QString::fromLatin1(kDefaultKey));
                target.address = m_storage->read(QString::fromLatin1(kUpdateServerGroup), name).toStdString();
                target.library = libraries.updateClient();
            }
            // A missing entry gives an empty address, which the library's first request refuses.
            if (target.library)
                return true;
            setError(QStringLiteral("could not acquire update server"));
        } catch (const Ondrix::InterfaceContract::Exception& e) {
            setError(e.message().empty() ? QStringLiteral("unknown error")
                                         : QString::fromStdString(e.message()));
        } catch (...) {
            setError(QStringLiteral("unknown error"));
        }
        failed();
        return false;
    }

    // Sends call to the queue and waits for it, busy, at most timeoutMs; a call that outlasts it
    // ends the wait with the server reported as not answering (when address names one) and
    // timedOut run.
    template <class TimedOut, class Call>
    void startCall(int timeoutMs, const std::string& request, const std::string& address, TimedOut timedOut,
                   Call call) {
        const quint64 ticket = ++m_ticket;
        m_timedOut = [this, request, address, timedOut] {
            setError(address.empty()
                         ? QString::fromStdString("The device did not answer in time for " + request)
                         : QString::fromStdString("The update server " + updateServerPeer(address) +
                                                  " did not answer in time for " + request));
            timedOut();
        };
        setBusy(true);
        m_requestTimer.start(timeoutMs);
        QPointer<UpdateClientModel> self(this);
        m_calls.post([self, ticket, call = std::move(call)]() mutable -> LibraryCallQueue::Delivery {
            Delivery delivery = call();
            // Run on the model's thread, where the model (held by the queue's receiver) is alive.
            return [self, ticket, delivery = std::move(delivery)] {
                if (!self || ticket != self->m_ticket)
                    return;
                self->m_requestTimer.stop();
                self->m_timedOut = nullptr;
                self->setBusy(false);
                delivery(*self);
            };
        });
    }

    // The result of the call that is out will be dropped.
    void dropCall() {
        ++m_ticket;
        m_requestTimer.stop();
        m_timedOut = nullptr;
        setBusy(false);
    }

    void callTimedOut() {
        const std::function<void()> timedOut = std::move(m_timedOut);
        dropCall();
        if (timedOut)
            timedOut();
    }

    MdnBrowserModel& browser() const {
        if (!m_browser)
            fail("no device browser");
        return *m_browser;
    }

    DeviceLibraries::DeviceUpdatePtr boundDeviceUpdate() const {
        DeviceLibraries::DeviceUpdatePtr library = browser().libraries().deviceUpdate();
        if (!library)
            fail("device update library not available");
        return library;
    }

    void pollBuild() {
        if (!m_buildSession)
            return setError(QStringLiteral("_buildSession == nullptr"));
        if (std::chrono::steady_clock::now() - m_buildStarted >= m_buildTimeout)
            return setError(QStringLiteral("build timed out"));
        const auto failed = [this] { setState(ERROR_); };
        const BuildSessionPtr session = m_buildSession;
        const std::string address = m_buildAddress;
        const std::string request = "the firmware image";
        // A finished build's image is downloaded in the same call: the time-out is the download's.
        startCall(m_downloadTimeoutMs, request, address, failed, [session, address, request]() -> Delivery {
            Ondrix::UpdateClient::DeviceImageBuildStatus status{
                Ondrix::UpdateClient::DeviceImageBuildResult::InProgress, 0.0f};
            ImagePtr image;
            QString failure;
            const bool done = runLibraryCall("the build's status", address, failure,
                                             [&] {
                                                 std::string description;
                                                 status =
                                                     Ondrix::UpdateClient::getStatus(session, description);
                                             }) &&
                              (status.result != Ondrix::UpdateClient::DeviceImageBuildResult::Succeeded ||
                               runLibraryCall(request, address, failure, [&] {
                                   image = std::make_shared<std::vector<uint8_t>>(
                                       Ondrix::UpdateClient::getDeviceImage(session));
                               }));
            return [status, image, failure, done](UpdateClientModel& model) mutable {
                if (!done)
                    return model.setError(failure);
                switch (status.result) {
                case Ondrix::UpdateClient::DeviceImageBuildResult::InProgress:
                    qCDebug(OndrixService::lcDeviceTools) << "progress: " << status.progress;
                    model.setProgress(status.progress);
                    break;
                case Ondrix::UpdateClient::DeviceImageBuildResult::Failed:
                    model.setError(QStringLiteral("build failed"));
                    break;
                case Ondrix::UpdateClient::DeviceImageBuildResult::Succeeded:
                    qCDebug(OndrixService::lcDeviceTools) << "got firmware";
                    model.m_buildSession.reset();
                    model.m_deviceImage = std::move(image);
                    image.reset();
                    model.beginFlash();
                    break;
                }
            };
        });
    }

    void pollFlash() {
        if (!m_updateSession)
            return setError(QStringLiteral("_updateSession == nullptr"));
        const auto failed = [this] {
            m_updateSession.reset();
            setState(ERROR_);
        };
        const UpdateSessionPtr session = m_updateSession;
        startCall(m_requestTimeoutMs, "the flash's progress", std::string(), failed, [session]() -> Delivery {
            Ondrix::DeviceUpdate::DeviceUpdateStatus status{Ondrix::DeviceUpdate::DeviceUpdateState::Running,
                                                            0.0};
            QString failure;
            const bool done =
                runDeviceCall(failure, [&] { status = Ondrix::DeviceUpdate::getStatus(session); });
            return [status, failure, done](UpdateClientModel& model) {
                if (!done) {
                    model.m_updateSession.reset();
                    return model.setError(failure);
                }
                model.setProgress(static_cast<float>(status.progress));
                switch (status.state) {
                case Ondrix::DeviceUpdate::DeviceUpdateState::Done:
                    emit model.flashFinished();
                    model.setInstalledFirmwareId(model.m_selectedFirmwareId);
                    model.m_updateSession.reset();
                    model.setState(DONE);
                    break;
                case Ondrix::DeviceUpdate::DeviceUpdateState::Failed:
                    model.m_updateSession.reset();
                    model.setError(QStringLiteral("Flashing the firmware into the device failed"));
                    break;
                case Ondrix::DeviceUpdate::DeviceUpdateState::Running:
                    break;
                }
            };
        });
    }

    Identity m_identity;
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
