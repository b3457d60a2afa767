#pragma once

#include "devicetools/DeviceLibraries.h"
#include "devicetools/MdnBrowserModel.h"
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
#include <QVariantList>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace OndrixService {

// The firmware update of the node selected in a device browser: the node's identity, the image
// versions the chosen update server offers for it (the installed one marked), the server's build
// of the chosen version, its download, and the flash through the device update library, which
// runs on the update session's own thread. The dialog polls refreshProgress() while the state is
// DOWNLOADING or FLASHING. Every call blocks on the server or the library; every failure ends as
// a text in errorMessage, never as an exception, and in the state ERROR_ (a refresh of the list
// ends in DONE all the same).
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
    Q_PROPERTY(QVariantList firmwareVersions READ firmwareVersions NOTIFY firmwareVersionsChanged)
    Q_PROPERTY(float progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(int selectedFirmwareId READ selectedFirmwareId WRITE setSelectedFirmwareId NOTIFY
                   selectedFirmwareIdChanged)
    Q_PROPERTY(int installedFirmwareId READ installedFirmwareId WRITE setInstalledFirmwareId NOTIFY
                   installedFirmwareIdChanged)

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

    using BuildSessionPtr =
        Ondrix::InterfaceContract::InterfacePtr<Ondrix::UpdateClient::IDeviceImageBuildSession>;
    using UpdateSessionPtr =
        Ondrix::InterfaceContract::InterfacePtr<Ondrix::DeviceUpdate::IDeviceUpdateSession>;

    explicit UpdateClientModel(QObject* parent = nullptr) : QObject(parent) {
        static const int storageType = qRegisterMetaType<Storage*>("OndrixService::Storage*");
        (void)storageType;
    }
    // Releasing a running update session waits for its worker.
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
    QVariantList firmwareVersions() const {
        QVariantList versions;
        for (const std::string& version : m_firmwareVersions)
            versions.append(QString::fromStdString(version));
        return versions;
    }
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

    // A text: the state becomes ERROR_. The empty text: an ERROR_ state becomes DONE, others stay.
    void setError(const QString& text) {
        if (!text.isEmpty()) {
            m_state = ERROR_;
            emit stateChanged();
            qCDebug(OndrixService::lcDeviceTools).noquote() << "error in update client: " + text;
        } else if (m_state == ERROR_) {
            m_state = DONE;
            emit stateChanged();
        }
        m_errorMessage = text;
        emit errorMessageChanged();
    }

    std::chrono::milliseconds buildTimeout() const { return m_buildTimeout; }
    void setBuildTimeout(std::chrono::milliseconds timeout) { m_buildTimeout = timeout; }

    // Fetches the version list for the identity read last, marks the installed version, and ends
    // with nothing selected in DONE, whatever happened.
    Q_INVOKABLE void refreshFirmwareList() {
        guardQmlCall("UpdateClientModel::refreshFirmwareList", [&] {
            setError(QString());
            m_firmwareVersions.clear();
            attempt(
                [&] {
                    const ServerPtr server = acquireUpdateServer();
                    if (!server) {
                        setInstalledFirmwareId(-1);
                        return setError(QStringLiteral("could not acquire update server"));
                    }
                    // The maker's server knows a node's firmware by the node's hardware name.
                    const auto versions = Ondrix::UpdateClient::getDeviceImageVersionList(
                        server, m_hardwareName, m_hardwareVersion, m_hardwareName, m_serialNumber);
                    bool installedFound = false;
                    for (uint32_t i = 0; i < Ondrix::UpdateClient::size(versions); ++i) {
                        m_firmwareVersions.push_back(Ondrix::UpdateClient::get(versions, i));
                        if (m_firmwareVersions.back() == m_imageVersion) {
                            installedFound = true;
                            setInstalledFirmwareId(static_cast<int>(i));
                        }
                    }
                    if (!installedFound)
                        setInstalledFirmwareId(-1);
                },
                [&] { setInstalledFirmwareId(-1); });
            emit firmwareVersionsChanged();
            m_selectedFirmwareId = -1;
            m_state = DONE;
            emit stateChanged();
            emit selectedFirmwareIdChanged();
        });
    }

    // Has the server build the selected version: DOWNLOADING with progress 0.
    Q_INVOKABLE void beginDownloadFirmware() {
        guardQmlCall("UpdateClientModel::beginDownloadFirmware", [&] {
            setError(QString());
            if (m_selectedFirmwareId < 0 ||
                static_cast<size_t>(m_selectedFirmwareId) >= m_firmwareVersions.size())
                return setError(QStringLiteral("no firmware selected"));
            attempt([&] {
                const ServerPtr server = acquireUpdateServer();
                if (!server)
                    return setError(QStringLiteral("could not acquire update server"));
                m_buildSession = Ondrix::UpdateClient::beginDeviceImageBuild(
                    server, m_hardwareName, m_hardwareVersion, m_hardwareName,
                    m_firmwareVersions[m_selectedFirmwareId], m_serialNumber);
                m_buildStarted = std::chrono::steady_clock::now();
                setProgress(0.0f);
                setState(DOWNLOADING);
            });
        });
    }

    // One poll of the build (a finished build is downloaded and its flash begun at once) or of the
    // flash; nothing in the other states.
    Q_INVOKABLE void refreshProgress() {
        guardQmlCall("UpdateClientModel::refreshProgress", [&] {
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
            attempt(
                [&] {
                    const auto library = boundDeviceUpdate();
                    // The library finds the device by its serial number, also across its reboots.
                    m_updateSession = Ondrix::DeviceUpdate::beginDeviceUpdate(library, browser().network(),
                                                                              m_serialNumber, m_deviceImage);
                    setProgress(0.0f);
                    setState(FLASHING);
                },
                [&] { m_updateSession.reset(); });
        });
    }

    // Reads the selected node's identity. What a failure leaves is what was read before it, so an
    // identity of another node never stays behind.
    Q_INVOKABLE void refreshDeviceProperties() {
        guardQmlCall("UpdateClientModel::refreshDeviceProperties", [&] {
            for (std::string* field : {&m_hardwareName, &m_hardwareVersion, &m_serialNumber, &m_firmwareName,
                                       &m_firmwareVersion, &m_imageVersion})
                field->clear();
            attempt([&] {
                const auto library = boundDeviceUpdate();
                const auto info = Ondrix::DeviceUpdate::getDeviceInfo(library, browser().network(),
                                                                      browser().selectedNodeHandle());
                if (!info)
                    fail("no identity for the node");
                m_hardwareName = Ondrix::DeviceUpdate::getHardwareName(info);
                m_hardwareVersion = Ondrix::DeviceUpdate::getHardwareVersion(info);
                m_serialNumber = Ondrix::DeviceUpdate::getSerialNumber(info);
                m_firmwareName = Ondrix::DeviceUpdate::getFirmwareName(info);
                m_firmwareVersion = Ondrix::DeviceUpdate::getFirmwareVersion(info);
                m_imageVersion = Ondrix::DeviceUpdate::getImageVersion(info);
            });
        });
    }

    // The browser whose network and selected node the model works on, and whose libraries it calls.
    Q_INVOKABLE void setMdnBrowser(OndrixService::MdnBrowserModel* inp) {
        guardQmlCall("UpdateClientModel::setMdnBrowser", [&] { m_browser = inp; });
    }

signals:
    void firmwareVersionsChanged();
    void stateChanged();
    void progressChanged();
    void selectedFirmwareIdChanged();
    void installedFirmwareIdChanged();
    // The flash is done; installedFirmwareId then takes the selected version.
    void flashFinished();
    void storageChanged();
    void errorMessageChanged();

private:
    using ServerPtr = Ondrix::InterfaceContract::InterfacePtr<Ondrix::UpdateClient::IUpdateServer>;

    [[noreturn]] static void fail(const char* text) {
        throw Ondrix::InterfaceContract::Exception(Ondrix::InterfaceContract::E_FAIL_RESULT, text);
    }

    void setState(State state) {
        m_state = state;
        emit stateChanged();
    }

    // Runs body; what it throws becomes errorMessage, after onFailure: the text of the library that
    // failed, or "unknown error" for anything else (also for a failure without a text, which
    // would otherwise clear the error instead of reporting it).
    template <class Body, class OnFailure> void attempt(Body&& body, OnFailure&& onFailure) {
        try {
            body();
        } catch (const Ondrix::InterfaceContract::Exception& e) {
            onFailure();
            setError(e.message().empty() ? QStringLiteral("unknown error")
                                         : QString::fromStdString(e.message()));
        } catch (...) {
            onFailure();
            setError(QStringLiteral("unknown error"));
        }
    }
    template <class Body> void attempt(Body&& body) {
        attempt(std::forward<Body>(body), [] {});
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

    // The server the storage names as the chosen one; none without a storage or an update client
    // library. A missing entry gives an empty address, which the library's first request refuses.
    ServerPtr acquireUpdateServer() const {
        const DeviceLibraries& libraries = browser().libraries();
        ServerPtr server;
        if (m_storage && libraries.updateClient) {
            const QString name =
                m_storage->read(QString::fromLatin1(kUpdateServerGroup), QString::fromLatin1(kDefaultKey));
            const QString address = m_storage->read(QString::fromLatin1(kUpdateServerGroup), name);
            if (const DeviceLibraries::UpdateClientPtr library = libraries.updateClient())
                server = Ondrix::UpdateClient::getUpdateServer(library, address.toStdString());
        }
        if (!server)
            qCDebug(OndrixService::lcDeviceTools) << "could not acquire update server";
        return server;
    }

    void pollBuild() {
        if (!m_buildSession)
            return setError(QStringLiteral("_buildSession == nullptr"));
        attempt([&] {
            std::string description;
            const Ondrix::UpdateClient::DeviceImageBuildStatus status =
                Ondrix::UpdateClient::getStatus(m_buildSession, description);
            switch (status.result) {
            case Ondrix::UpdateClient::DeviceImageBuildResult::InProgress:
                qCDebug(OndrixService::lcDeviceTools) << "progress: " << status.progress;
                setProgress(status.progress);
                if (std::chrono::steady_clock::now() - m_buildStarted >= m_buildTimeout)
                    setError(QStringLiteral("build timed out"));
                break;
            case Ondrix::UpdateClient::DeviceImageBuildResult::Failed:
                setError(QStringLiteral("build failed"));
                break;
            case Ondrix::UpdateClient::DeviceImageBuildResult::Succeeded:
                qCDebug(OndrixService::lcDeviceTools) << "got firmware";
                m_deviceImage = Ondrix::UpdateClient::getDeviceImage(m_buildSession);
                beginFlash();
                break;
            }
        });
    }

    void pollFlash() {
        if (!m_updateSession)
            return setError(QStringLiteral("_updateSession == nullptr"));
        attempt(
            [&] {
                const Ondrix::DeviceUpdate::DeviceUpdateStatus status =
                    Ondrix::DeviceUpdate::getStatus(m_updateSession);
                setProgress(static_cast<float>(status.progress));
                switch (status.state) {
                case Ondrix::DeviceUpdate::DeviceUpdateState::Done:
                    emit flashFinished();
                    setInstalledFirmwareId(m_selectedFirmwareId);
                    m_updateSession.reset();
                    setState(DONE);
                    break;
                case Ondrix::DeviceUpdate::DeviceUpdateState::Failed:
                    m_updateSession.reset();
                    setError(QStringLiteral("firmware build failed"));
                    break;
                case Ondrix::DeviceUpdate::DeviceUpdateState::Running:
                    break;
                }
            },
            [&] { m_updateSession.reset(); });
    }

    // The selected node's identity, as the library gives it.
    std::string m_serialNumber;
    std::string m_hardwareName;
    std::string m_hardwareVersion;
    std::string m_firmwareName;
    std::string m_firmwareVersion;
    std::string m_imageVersion;
    // In the server's order.
    std::vector<std::string> m_firmwareVersions;
    QPointer<MdnBrowserModel> m_browser;
    QPointer<Storage> m_storage;
    UpdateSessionPtr m_updateSession;
    BuildSessionPtr m_buildSession;
    State m_state = DONE;
    float m_progress = 0.0f;
    QString m_errorMessage;
    int m_selectedFirmwareId = -1;
    int m_installedFirmwareId = -1;
    std::vector<uint8_t> m_deviceImage;
    std::chrono::steady_clock::time_point m_buildStarted;
    std::chrono::milliseconds m_buildTimeout = kDefaultBuildTimeout;
};

} // namespace OndrixService
