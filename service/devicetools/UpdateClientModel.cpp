/*
 * Takes a node from its identity through the server's version list, a firmware build and the
 * image's download to the flash of the device. Slow library work goes through startCall, which
 * runs it on the call queue with copied values and hands back a Delivery that changes the model on
 * its own thread. A ticket number ties a Delivery to the latest call, so a new call, a cancel or a
 * time-out outdates an older answer. refreshDeviceProperties reads the identity first, and
 * requests made meanwhile wait through afterIdentity. A started build or flash moves on when
 * refreshProgress is called, and a finished build leads straight into beginFlash.
 */
#include "devicetools/UpdateClientModel.h"

#include "Failure/FailureText.h"
#include "devicetools/UpdateFailureText.h"
#include "entities/core/StorageGroups.h"
#include "shell/LibraryWrappers.h"
#include "shell/Logging.h"
#include "shell/QmlBoundary.h"

#include <Ondrix/InterfaceContract/Result.h>

#include <QDebug>
#include <QMetaType>

#include <utility>

namespace OndrixService {

namespace {

// Throws the library's own exception type, so a missing browser or library takes the same catch
// branches, and reaches the user with its text, as a failure the library reports itself.
[[noreturn]] void fail(const char* text) {
    throw Ondrix::InterfaceContract::Exception(Ondrix::InterfaceContract::E_FAIL_RESULT, text);
}

// The library's full text of what body threw (empty when it threw something else).
template <class Body> bool runGuarded(std::string& libraryText, Body&& body) {
    // No exception leaves this function, so the code on the queue gets a plain bool. An exception
    // with an empty message looks the same to the callers as an unknown one: both end as "unknown
    // error".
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
bool runLibraryCall(const std::string& request, const std::string& address, QString& failure, Body&& body) {
    std::string libraryText;
    if (runGuarded(libraryText, std::forward<Body>(body)))
        return true;
    // The user's text names the request and the server, while the log keeps the library's own
    // wording. On success failure is left untouched, so callers look at it only after a false.
    failure = libraryText.empty()
                  ? QStringLiteral("unknown error")
                  : QString::fromStdString(describeUpdateServerFailure(request, address, libraryText));
    qCWarning(OndrixService::lcDeviceTools).noquote()
        << "update server request failed:" << QString::fromStdString(libraryText);
    return false;
}

// A call of the device update library, on the call queue.
template <class Body> bool runDeviceCall(QString& failure, Body&& body) {
    std::string libraryText;
    if (runGuarded(libraryText, std::forward<Body>(body)))
        return true;
    // The full library text is cut down by failureMessage for the user; the log line below still
    // gets all of it.
    failure = libraryText.empty()
                  ? QStringLiteral("unknown error")
                  : QStringLiteral("Flashing the firmware into the device failed: ") +
                        QString::fromStdString(std::string(OndrixFramework::failureMessage(libraryText)));
    qCWarning(OndrixService::lcDeviceTools).noquote()
        << "device update failed:" << QString::fromStdString(libraryText);
    return false;
}

} // namespace

UpdateClientModel::UpdateClientModel(QObject* parent) : QObject(parent) {
    // A static local, so the type is registered once however many models are made; the cast to
    // void keeps the unused variable from raising a warning.
    static const int storageType = qRegisterMetaType<Storage*>("OndrixService::Storage*");
    (void)storageType;
    // One time-out per call: startCall arms the timer again for the next one, and the call's
    // delivery or dropCall stops it.
    m_requestTimer.setSingleShot(true);
    connect(&m_requestTimer, &QTimer::timeout, this, [this] { callTimedOut(); });
}

UpdateClientModel::~UpdateClientModel() = default;

void UpdateClientModel::setStorage(Storage* storage) {
    if (storage == m_storage)
        return;
    m_storage = storage;
    emit storageChanged();
}

void UpdateClientModel::setProgress(float progress) {
    if (progress == m_progress)
        return;
    m_progress = progress;
    emit progressChanged();
}

// Has no early return for an unchanged id: picking version 2 again after a failed download takes
// the state from ERROR_ back to READY_TO_DOWNLOAD. A negative id means no selection and gives
// DONE. The upper bound is checked later, in beginDownloadFirmware, against the list of that
// moment.
void UpdateClientModel::setSelectedFirmwareId(int id) {
    m_selectedFirmwareId = id;
    m_state = id < 0 ? DONE : READY_TO_DOWNLOAD;
    emit stateChanged();
    emit selectedFirmwareIdChanged();
}

// The id is an index into m_firmwareVersions, with -1 for no known installed version, so it has to
// be set again whenever the list is replaced.
void UpdateClientModel::setInstalledFirmwareId(int id) {
    if (id == m_installedFirmwareId)
        return;
    m_installedFirmwareId = id;
    emit installedFirmwareIdChanged();
}

// The new value counts from the next startCall on; a timer that already runs keeps the time it was
// started with. Both time-outs share one change signal.
void UpdateClientModel::setRequestTimeoutMs(int timeout) {
    if (timeout == m_requestTimeoutMs)
        return;
    m_requestTimeoutMs = timeout;
    emit timeoutsChanged();
}

void UpdateClientModel::setDownloadTimeoutMs(int timeout) {
    if (timeout == m_downloadTimeoutMs)
        return;
    m_downloadTimeoutMs = timeout;
    emit timeoutsChanged();
}

// Sets and clears the error in one place. A text moves the state to ERROR_ from wherever it was;
// an empty text turns ERROR_ into DONE but leaves other states alone, so clearing an old message
// does not disturb a download in progress.
void UpdateClientModel::setError(const QString& text) {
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

void UpdateClientModel::refreshFirmwareList() {
    guardQmlCall("UpdateClientModel::refreshFirmwareList", [&] {
        setError(QString());
        // A long list is let go on the call queue's thread: freeing it takes time.
        auto previous = std::make_shared<QStringList>();
        // The swap hands the strings over without copying them and leaves the member empty before
        // the signal, so the view lets go of the old entries at once. The holder then travels with
        // the request, which empties it on the queue.
        previous->swap(m_firmwareVersions);
        emit firmwareVersionsChanged();
        m_selectedFirmwareId = -1;
        m_state = DONE;
        emit stateChanged();
        emit selectedFirmwareIdChanged();
        // Ends a refresh that brings no list: no identity, no server or a time-out. The error is
        // set before this runs, so the state goes to ERROR_ and then to DONE while errorMessage
        // keeps its text; a failed list thus does not leave the model in the error state.
        const auto listDone = [this] {
            setInstalledFirmwareId(-1);
            if (m_state != DONE)
                setState(DONE);
            emit firmwareListRefreshed();
        };
        // The list is asked for the identity being read, once it is in; without one it ends.
        if (afterIdentity([this, listDone, previous](bool read) {
                if (read)
                    requestFirmwareList(listDone, previous);
                else
                    listDone();
            }))
            return;
        requestFirmwareList(listDone, previous);
    });
}

// Guarded a second time because the deferred path comes here from the identity's delivery, when
// refreshFirmwareList and its guard have long returned.
void UpdateClientModel::requestFirmwareList(const std::function<void()>& listDone,
                                            const std::shared_ptr<QStringList>& previous) {
    guardQmlCall("UpdateClientModel::refreshFirmwareList", [&] {
        Target target;
        // serverTarget has already set the error and run listDone when it returns false, so
        // calling listDone here would announce the refresh twice.
        if (!serverTarget(target, listDone))
            return;
        const std::string request = "the version list";
        // A copy, as the work below runs on the queue's thread while refreshDeviceProperties may
        // reset m_identity on the model's.
        const Identity identity = m_identity;
        startCall(m_requestTimeoutMs, request, target.address, listDone,
                  [target, identity, request, previous]() mutable -> Delivery {
                      *previous = QStringList();
                      QStringList versions;
                      int installed = -1;
                      QString failure;
                      const bool done = runLibraryCall(request, target.address, failure, [&] {
                          // versions and installed are filled through references while the list is
                          // read, so an exception half way leaves the entries read so far in
                          // versions.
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
                          // The installed version may have been found before the failure, but an
                          // index from an incomplete list is not shown. Setting the error before
                          // the state matters: the other way round the refresh would end in ERROR_
                          // instead of DONE.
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

// Appends every entry, so an index in the library's list is the same index in versions. With
// "1.0", "1.1", "1.2" and "1.1" installed, installed becomes 1; without a match it stays -1, and
// of equal entries the last one counts.
void UpdateClientModel::readVersionList(const VersionsPtr& list, const std::string& installedVersion,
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

// While the identity is being read, this call stores itself as the follow-up and returns. It then
// runs again from the start with the identity in place. After a failed read nothing more is done
// here, since the read or its time-out has set the error already.
void UpdateClientModel::beginDownloadFirmware() {
    guardQmlCall("UpdateClientModel::beginDownloadFirmware", [&] {
        if (afterIdentity([this](bool read) {
                if (read)
                    beginDownloadFirmware();
            }))
            return;
        setError(QString());
        // Guards the at() below: a refresh sets the id to -1, and with three versions an id of 3
        // is one past the end.
        if (m_selectedFirmwareId < 0 || m_selectedFirmwareId >= m_firmwareVersions.size())
            return setError(QStringLiteral("no firmware selected"));
        const auto failed = [this] { setState(ERROR_); };
        Target target;
        if (!serverTarget(target, failed))
            return;
        const Identity identity = m_identity;
        const std::string version = m_firmwareVersions.at(m_selectedFirmwareId).toStdString();
        // The session of an earlier build goes first, so a later poll cannot ask about the wrong
        // build. While the start request runs, m_busy keeps refreshProgress from polling without a
        // session.
        m_buildSession.reset();
        // Progress is reset before the state changes, so a view that reacts to DOWNLOADING does
        // not show the value of an earlier run.
        setProgress(0.0f);
        setState(DOWNLOADING);
        const std::string request = "the firmware build";
        // The request time-out covers only the start of the build. The build itself is limited by
        // m_buildTimeout, which pollBuild measures from m_buildStarted.
        startCall(m_requestTimeoutMs, request, target.address, failed,
                  [target, identity, version, request]() -> Delivery {
                      BuildSessionPtr session;
                      QString failure;
                      const bool done = runLibraryCall(request, target.address, failure, [&] {
                          const ServerPtr server =
                              Ondrix::UpdateClient::getUpdateServer(target.library, target.address);
                          session = Ondrix::UpdateClient::beginDeviceImageBuild(
                              server, identity.hardwareName, identity.hardwareVersion, identity.hardwareName,
                              version, identity.serialNumber);
                      });
                      return [session, failure, done, address = target.address](UpdateClientModel& model) {
                          if (!done)
                              return model.setError(failure);
                          // The session, the address for failure texts and the start time belong
                          // together and are set in one delivery. The clock starts when the server
                          // has accepted the build, not when the user asked for it, and a steady
                          // clock is not moved by a change of the system time.
                          model.m_buildSession = session;
                          model.m_buildAddress = address;
                          model.m_buildStarted = std::chrono::steady_clock::now();
                      };
                  });
    });
}

// Drives the build and the flash: no timer in this class polls them, so they stand still in the
// model unless this is called again and again. In other states it does nothing.
void UpdateClientModel::refreshProgress() {
    guardQmlCall("UpdateClientModel::refreshProgress", [&] {
        // A poll that overtook a running one would raise the ticket and outdate its answer. With
        // answers slower than the polling, no result would then arrive at all.
        if (m_busy)
            return;
        if (m_state == DOWNLOADING)
            pollBuild();
        else if (m_state == FLASHING)
            pollFlash();
    });
}

// Also entered from pollBuild's delivery, right after the image has been stored in m_deviceImage.
void UpdateClientModel::beginFlash() {
    guardQmlCall("UpdateClientModel::beginFlash", [&] {
        // The library finds the device by the serial number the identity tells.
        if (afterIdentity([this](bool read) {
                if (read)
                    beginFlash();
            }))
            return;
        setError(QString());
        // browser() and boundDeviceUpdate() throw when something is missing; attempt turns that
        // into the ERROR_ state with a text, before anything is posted to the queue.
        attempt([&] {
            const auto library = boundDeviceUpdate();
            const auto network = browser().network();
            const std::string serialNumber = m_identity.serialNumber;
            // Handed over whole: the model keeps no copy while the library takes its own.
            ImagePtr image = std::move(m_deviceImage);
            // An empty vector stands in for a missing image, so that *image on the queue does not
            // dereference a null pointer.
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
                          // Lets go of the image as soon as the library has returned, on the
                          // queue's thread; the delivery does not need it. The lambda is mutable
                          // for this.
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

// Leaves a running flash alone: in FLASHING it returns before dropping the call, so the model
// keeps following the device. Otherwise a build goes back to READY_TO_DOWNLOAD, from where the
// same version can be asked for again.
void UpdateClientModel::cancel() {
    guardQmlCall("UpdateClientModel::cancel", [&] {
        if (m_state == FLASHING)
            return;
        // Ends the wait, not the library's work: a call that already runs on the queue finishes
        // there, and its delivery is ignored because the ticket has moved on.
        dropCall();
        // What waited for the identity waits no more; the identity stays unread.
        m_identityPending = false;
        m_afterIdentity = nullptr;
        if (m_state == DOWNLOADING) {
            m_buildSession.reset();
            setState(READY_TO_DOWNLOAD);
        }
    });
}

// Forgets the old identity and whatever waited for it before anything can fail, so a failed start
// leaves no identity of the previous node. Starting the read also outdates any other call still in
// progress.
void UpdateClientModel::refreshDeviceProperties() {
    guardQmlCall("UpdateClientModel::refreshDeviceProperties", [&] {
        m_identity = Identity();
        m_identityPending = false;
        m_afterIdentity = nullptr;
        DeviceLibraries::DeviceUpdatePtr library;
        MdnBrowserModel::NetworkPtr network;
        MdnBrowserModel::NodeHandle node = 0;
        QString nodeId;
        // The browser is read here, on the model's thread; the call on the queue works with these
        // copies alone.
        attempt([&] {
            library = boundDeviceUpdate();
            network = browser().network();
            node = browser().selectedNodeHandle();
            nodeId = browser().selectedNodeUniqueId();
        });
        // A null library means boundDeviceUpdate threw, and attempt has set the error already.
        if (!library)
            return;
        // Set before startCall, which emits busyChanged: a handler of that signal that asks for
        // the list must already find the read pending and wait for it.
        m_identityPending = true;
        // The read starts a task on the node, which a silent node holds until the library's
        // time-out: it runs on the queue like the server's requests.
        startCall(
            m_requestTimeoutMs, "the node's identity", std::string(), [this] { identityArrived(false); },
            [library, network, node, nodeId]() -> Delivery {
                Identity identity;
                std::string libraryText;
                const bool done = runGuarded(libraryText, [&] {
                    const auto info = Ondrix::DeviceUpdate::getDeviceInfo(library, network, node);
                    if (!info)
                        fail("no identity for the node");
                    identity.hardwareName = Ondrix::DeviceUpdate::getHardwareName(info);
                    identity.hardwareVersion = Ondrix::DeviceUpdate::getHardwareVersion(info);
                    identity.serialNumber = Ondrix::DeviceUpdate::getSerialNumber(info);
                    identity.firmwareName = Ondrix::DeviceUpdate::getFirmwareName(info);
                    identity.firmwareVersion = Ondrix::DeviceUpdate::getFirmwareVersion(info);
                    identity.imageVersion = Ondrix::DeviceUpdate::getImageVersion(info);
                });
                return [identity, libraryText, done, nodeId](UpdateClientModel& model) {
                    // Read for a node that is no longer the selected one: it is dropped, as a
                    // cancel drops it, so that no identity of another node stays behind.
                    if (!model.m_browser || model.m_browser->selectedNodeUniqueId() != nodeId) {
                        model.m_identityPending = false;
                        model.m_afterIdentity = nullptr;
                        return;
                    }
                    model.m_identity = identity;
                    // The error comes before identityArrived, whose follow-up may be the list's
                    // listDone: that sets the state to DONE and keeps the text. In the other order
                    // the state would stay ERROR_.
                    if (!done)
                        model.setError(libraryText.empty() ? QStringLiteral("unknown error")
                                                           : QString::fromStdString(libraryText));
                    model.identityArrived(done);
                };
            });
    });
}

// Clears the pending flag before running the follow-up. beginDownloadFirmware and beginFlash call
// themselves from there and would otherwise store themselves again and not get past the check. The
// exchange empties the slot first, so a follow-up may fill it anew.
void UpdateClientModel::identityArrived(bool read) {
    m_identityPending = false;
    if (const std::function<void(bool)> next = std::exchange(m_afterIdentity, nullptr))
        next(read);
}

// True means the request was put off and the caller must return. Going on would do more than miss
// the identity: a startCall now would raise the ticket and discard the read's answer. There is one
// slot, so a later request replaces the one that waited.
bool UpdateClientModel::afterIdentity(std::function<void(bool)> next) {
    if (!m_identityPending)
        return false;
    m_afterIdentity = std::move(next);
    return true;
}

void UpdateClientModel::setMdnBrowser(MdnBrowserModel* inp) {
    guardQmlCall("UpdateClientModel::setMdnBrowser", [&] { m_browser = inp; });
}

// Emits even when the state is unchanged; callers that want no repeated signal compare first.
void UpdateClientModel::setState(State state) {
    m_state = state;
    emit stateChanged();
}

void UpdateClientModel::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

// For code on the model's thread, where the error can be set directly. Work on the queue uses
// runGuarded instead and carries its text back in the Delivery, since it must not touch the model.
void UpdateClientModel::attempt(const std::function<void()>& body) {
    try {
        body();
    } catch (const Ondrix::InterfaceContract::Exception& e) {
        setError(e.message().empty() ? QStringLiteral("unknown error") : QString::fromStdString(e.message()));
    } catch (...) {
        setError(QStringLiteral("unknown error"));
    }
}

// Finds the address in two steps: the group's default entry holds the name of another entry, and
// that entry holds the address. If the default entry reads "lab", the address is what "lab" holds.
// Without a storage or a way to get the client library, target.library stays null and the lookup
// ends as a failure.
bool UpdateClientModel::serverTarget(Target& target, const std::function<void()>& failed) {
    try {
        const DeviceLibraries& libraries = browser().libraries();
        if (m_storage && libraries.updateClient) {
            const QString name =
                m_storage->read(QString::fromLatin1(kUpdateServerGroup), QString::fromLatin1(kDefaultKey));
            target.address = m_storage->read(QString::fromLatin1(kUpdateServerGroup), name).toStdString();
            target.library = libraries.updateClient();
        }
        // A missing entry gives an empty address, which the library's first request refuses.
        if (target.library)
            return true;
        setError(QStringLiteral("could not acquire update server"));
    } catch (const Ondrix::InterfaceContract::Exception& e) {
        setError(e.message().empty() ? QStringLiteral("unknown error") : QString::fromStdString(e.message()));
    } catch (...) {
        setError(QStringLiteral("unknown error"));
    }
    // Runs after setError, so the caller decides the final state: listDone makes it DONE, the
    // download's handler leaves it at ERROR_.
    failed();
    return false;
}

// Posts call to the queue and makes it the current one. call runs on the queue's thread and must
// use only what it captured; the Delivery it returns may change the model. If call 4 runs and a
// cancel raises the ticket to 5, the delivery of 4 finds 4 != 5 and does nothing.
void UpdateClientModel::startCall(int timeoutMs, const std::string& request, const std::string& address,
                                  std::function<void()> timedOut, std::function<Delivery()> call) {
    const quint64 ticket = ++m_ticket;
    m_timedOut = [this, request, address, timedOut] {
        // An empty address marks a request to the device and picks the text without a server.
        setError(address.empty() ? QString::fromStdString("The device did not answer in time for " + request)
                                 : QString::fromStdString("The update server " + updateServerPeer(address) +
                                                          " did not answer in time for " + request));
        timedOut();
    };
    setBusy(true);
    // The time runs from the posting, so a wait behind earlier work on the queue counts towards
    // it.
    m_requestTimer.start(timeoutMs);
    QPointer<UpdateClientModel> self(this);
    m_calls.post([self, ticket, call = std::move(call)]() mutable -> LibraryCallQueue::Delivery {
        Delivery delivery = call();
        // Run on the model's thread, where the model (held by the queue's receiver) is alive.
        return [self, ticket, delivery = std::move(delivery)] {
            if (!self || ticket != self->m_ticket)
                return;
            // Timer, time-out handler and busy flag are cleared before the delivery runs, because
            // the delivery may start the next call, as a finished build does with beginFlash.
            // Clearing afterwards would stop the new call's timer and mark it as not busy.
            self->m_requestTimer.stop();
            self->m_timedOut = nullptr;
            self->setBusy(false);
            delivery(*self);
        };
    });
}

void UpdateClientModel::dropCall() {
    ++m_ticket;
    m_requestTimer.stop();
    m_timedOut = nullptr;
    setBusy(false);
}

void UpdateClientModel::callTimedOut() {
    // Taken out first, since dropCall empties the member. The handler runs last, so that a call it
    // leads to is not dropped along with the late one.
    const std::function<void()> timedOut = std::move(m_timedOut);
    dropCall();
    if (timedOut)
        timedOut();
}

// Throws instead of returning null, so callers need attempt, serverTarget's catch or a QML guard
// around them.
MdnBrowserModel& UpdateClientModel::browser() const {
    if (!m_browser)
        fail("no device browser");
    return *m_browser;
}

DeviceLibraries::DeviceUpdatePtr UpdateClientModel::boundDeviceUpdate() const {
    DeviceLibraries::DeviceUpdatePtr library = browser().libraries().deviceUpdate();
    if (!library)
        fail("device update library not available");
    return library;
}

void UpdateClientModel::pollBuild() {
    if (!m_buildSession)
        return setError(QStringLiteral("_buildSession == nullptr"));
    // The limit for the whole build, checked before a poll is sent; a poll already on its way is
    // bounded by its own time-out.
    if (std::chrono::steady_clock::now() - m_buildStarted >= m_buildTimeout)
        return setError(QStringLiteral("build timed out"));
    const auto failed = [this] { setState(ERROR_); };
    // The call holds its own copy, as a cancel can reset m_buildSession while the queue still uses
    // the session.
    const BuildSessionPtr session = m_buildSession;
    const std::string address = m_buildAddress;
    const std::string request = "the firmware image";
    // A finished build's image is downloaded in the same call: the time-out is the download's.
    startCall(m_downloadTimeoutMs, request, address, failed, [session, address, request]() -> Delivery {
        Ondrix::UpdateClient::DeviceImageBuildStatus status{
            Ondrix::UpdateClient::DeviceImageBuildResult::InProgress, 0.0f};
        ImagePtr image;
        QString failure;
        // The && decides whether there is a download. A failed status request skips it and gives
        // false; a build still running or failed gives true without an image; only a succeeded
        // build goes on to fetch it. A Succeeded status in the delivery therefore comes with an
        // image.
        const bool done = runLibraryCall("the build's status", address, failure,
                                         [&] {
                                             std::string description;
                                             status = Ondrix::UpdateClient::getStatus(session, description);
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
                // Stored before beginFlash is called, which takes the image out of this member.
                model.m_deviceImage = std::move(image);
                image.reset();
                model.beginFlash();
                break;
            }
        };
    });
}

void UpdateClientModel::pollFlash() {
    if (!m_updateSession)
        return setError(QStringLiteral("_updateSession == nullptr"));
    // After a time-out the session is dropped too, so the next flash starts with one of its own;
    // setError has run before this.
    const auto failed = [this] {
        m_updateSession.reset();
        setState(ERROR_);
    };
    const UpdateSessionPtr session = m_updateSession;
    startCall(m_requestTimeoutMs, "the flash's progress", std::string(), failed, [session]() -> Delivery {
        Ondrix::DeviceUpdate::DeviceUpdateStatus status{Ondrix::DeviceUpdate::DeviceUpdateState::Running,
                                                        0.0};
        QString failure;
        const bool done = runDeviceCall(failure, [&] { status = Ondrix::DeviceUpdate::getStatus(session); });
        return [status, failure, done](UpdateClientModel& model) {
            if (!done) {
                model.m_updateSession.reset();
                return model.setError(failure);
            }
            model.setProgress(static_cast<float>(status.progress));
            switch (status.state) {
            case Ondrix::DeviceUpdate::DeviceUpdateState::Done:
                emit model.flashFinished();
                // The flashed version is taken as the installed one without asking the server
                // again: with index 2 selected, installedFirmwareId becomes 2.
                model.setInstalledFirmwareId(model.m_selectedFirmwareId);
                model.m_updateSession.reset();
                model.setState(DONE);
                break;
            case Ondrix::DeviceUpdate::DeviceUpdateState::Failed:
                model.m_updateSession.reset();
                model.setError(QStringLiteral("Flashing the firmware into the device failed"));
                break;
            // Nothing to change but the progress set above; the next refreshProgress asks again.
            case Ondrix::DeviceUpdate::DeviceUpdateState::Running:
                break;
            }
        };
    });
}

} // namespace OndrixService
