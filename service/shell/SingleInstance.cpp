/*
 * Passes a start's link over a Unix-domain socket to the instance already listening, or turns this
 * start into the listener. claimOrHandOver takes a lock file, tries handOver and, only when nobody
 * listens, goes on to listenLocked, which binds the socket and puts a notifier on it. From then on
 * the event loop drives the work: onNewConnection accepts, acceptConnection checks the peer's
 * user, and readFrame gathers one frame and calls the link handler. That handler must be set
 * before listening begins.
 */
#include "shell/SingleInstance.h"

#include "shell/Logging.h"
#include "shell/UrlRecievingApplication.h"

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <utility>

namespace OndrixService {

namespace {

// Must stay the size of the quint32 that frame writes and readFrame decodes.
constexpr int kFrameHeaderBytes = 4;
// Two starts at the same moment must not both become the running instance.
constexpr int kStartLockTimeoutMs = 2000;
// Starts that wait in the listener's queue while the running instance is busy.
constexpr int kListenBacklog = 50;

// "abc" becomes 00 00 00 03 61 62 63. An empty link becomes four zero bytes, still a complete
// frame. handOver checks the length against kMaxLinkBytes first, so the cast to 32 bits loses
// nothing.
QByteArray frame(const QByteArray& link) {
    QByteArray bytes(kFrameHeaderBytes, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(link.size()), bytes.data());
    return bytes + link;
}

// Links are private: never hand one to a socket that another user put at our path.
bool ownedByAnotherUser(const QString& path) {
    // A path with no file counts as not foreign, so the caller goes on to connect or bind.
    const QFileInfo info(path);
    return info.exists() && info.ownerId() != ::getuid();
}

bool fillAddress(sockaddr_un& address, const QByteArray& path) {
    address = {};
    address.sun_family = AF_UNIX;
    // The >= keeps one byte for the terminating zero, which the clearing above supplies: with
    // Linux's 108-byte sun_path, 107 bytes fit and 108 are refused.
    if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    return true;
}

// A listening socket at path, reachable by this user alone: bound inside a private folder and
// only then moved into place, so it never exists with wider rights. -1 on failure (logged).
int bindPrivateListener(const QByteArray& path, quint64& inode) {
    // mkdtemp replaces the X's in this buffer and makes the folder with mode 0700. The folder lies
    // beside the target because rename cannot cross file systems.
    QByteArray folder = path + ".XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        qCWarning(lcShell) << "Cannot make the folder of the single-instance socket" << path << ":"
                           << std::strerror(errno);
        return -1;
    }
    const QByteArray temporary = folder + "/socket";
    sockaddr_un address;
    int fd = -1;
    // The temporary path is 14 bytes longer than the final one (7 for the suffix, 7 for
    // "/socket"), so with 107 usable bytes the final path may have at most 93.
    if (!fillAddress(address, temporary) || !fillAddress(address, path)) {
        qCWarning(lcShell) << "The single-instance socket path is too long:" << path;
    } else if ((fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) < 0) {
        qCWarning(lcShell) << "No single-instance socket:" << std::strerror(errno);
    } else {
        // The length checks left the final path in address; bind needs the temporary one.
        fillAddress(address, temporary);
        struct stat info {};
        // The order matters: rights are narrowed before listen, and rename comes after it, so a
        // socket found at the final path already takes connections. rename keeps the inode, which
        // lstat then reads for closeListener to compare.
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::chmod(temporary.constData(), 0600) != 0 || ::listen(fd, kListenBacklog) != 0 ||
            ::rename(temporary.constData(), path.constData()) != 0 || ::lstat(path.constData(), &info) != 0) {
            qCWarning(lcShell) << "Cannot listen for link hand-overs on" << path << ":"
                               << std::strerror(errno);
            ::close(fd);
            fd = -1;
        } else {
            inode = info.st_ino;
        }
    }
    ::unlink(temporary.constData());
    ::rmdir(folder.constData());
    // After a success the unlink above finds nothing, since rename moved the socket out, and only
    // the empty folder is removed.
    return fd;
}

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), m_socketPath(std::move(socketPath)) {}

SingleInstance::~SingleInstance() {
    closeListener();
}

QString SingleInstance::defaultSocketPath() {
    const QByteArray runtimeDir = qgetenv("XDG_RUNTIME_DIR");
    // A variable that names a missing folder counts as unset. The fallback carries the user id
    // because users share the temporary folder: user 1000 gets a name ending in "-1000".
    if (!runtimeDir.isEmpty() && QDir(QString::fromLocal8Bit(runtimeDir)).exists()) {
        return QString::fromLocal8Bit(runtimeDir) + QStringLiteral("/ondrixservice-activation");
    }
    return QDir::tempPath() + QStringLiteral("/ondrixservice-activation-") + QString::number(::getuid());
}

SingleInstance::HandOver SingleInstance::handOver(const QString& rawLink, int timeoutMs, int confirmLimitMs) {
    if (ownedByAnotherUser(m_socketPath)) {
        qCWarning(lcShell) << "The single-instance socket" << m_socketPath
                           << "belongs to another user; not used";
        // listenLocked repeats the ownership check and refuses to bind, so a start that gets this
        // answer runs on without listening.
        return HandOver::NoRunningInstance;
    }
    const QByteArray link = rawLink.toUtf8();
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(timeoutMs)) {
        const auto error = socket.error();
        // No file, or a file nobody answers on, means no running instance. Another error, such as
        // a timeout, may hide a live one, so it must not lead claimOrHandOver to take over the
        // path.
        if (error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError) {
            return HandOver::NoRunningInstance;
        }
        qCWarning(lcShell) << "Cannot reach the running instance to hand it the link:"
                           << socket.errorString();
        return HandOver::Failed;
    }
    // Checked only once connected, so a start with an over-long link still becomes the running
    // instance when there is none. Exactly kMaxLinkBytes passes.
    if (static_cast<quint64>(link.size()) > kMaxLinkBytes) {
        qCWarning(lcShell) << "The link to hand over is too long:" << link.size() << "bytes";
        return HandOver::Failed;
    }
    socket.write(frame(link));
    // write may only buffer; waitForBytesWritten does the sending without an event loop. The
    // timeout starts afresh in each round, so it limits a stall and not the whole transfer.
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(timeoutMs)) {
            qCWarning(lcShell) << "The link was not sent to the running instance:" << socket.errorString();
            return HandOver::Failed;
        }
    }
    // The running instance closes the connection once it holds the whole frame. Once the frame
    // is sent the link is theirs: a running instance that is only busy takes it when it resumes.
    if (socket.state() != QLocalSocket::UnconnectedState && !socket.waitForDisconnected(confirmLimitMs)) {
        qCWarning(lcShell) << "The running instance did not confirm the handed-over link within"
                           << confirmLimitMs << "ms";
        return HandOver::Unanswered;
    }
    // Also reached when the peer closed during the write loop: the state test skips a wait that
    // would fail on an unconnected socket and look like a missing answer.
    return HandOver::Delivered;
}

SingleInstance::HandOver SingleInstance::claimOrHandOver(const QString& rawLink,
                                                         std::function<void(const QString&)> onLink,
                                                         int confirmLimitMs) {
    QLockFile lock(m_socketPath + QStringLiteral(".lock"));
    // A lock not obtained in time is only logged and the start goes on, so a holder that waits
    // long for its confirmation does not block later starts. The lock is released when this
    // function returns, after any binding.
    if (!lock.tryLock(kStartLockTimeoutMs)) {
        qCWarning(lcShell) << "Cannot lock the single-instance socket:"
                           << m_socketPath + QStringLiteral(".lock");
    }
    const HandOver result = handOver(rawLink, kHandOverTimeoutMs, confirmLimitMs);
    // The result of listenLocked is not passed on: a start that cannot bind still gets
    // NoRunningInstance and runs without hand-over.
    if (result == HandOver::NoRunningInstance) {
        setLinkHandler(std::move(onLink));
        listenLocked();
    }
    return result;
}

// When already listening, this replaces the handler and returns true.
bool SingleInstance::listen(std::function<void(const QString&)> onLink) {
    setLinkHandler(std::move(onLink));
    QLockFile lock(m_socketPath + QStringLiteral(".lock"));
    if (!lock.tryLock(kStartLockTimeoutMs)) {
        qCWarning(lcShell) << "Cannot lock the single-instance socket:"
                           << m_socketPath + QStringLiteral(".lock");
    }
    return listenLocked();
}

void SingleInstance::setLinkHandler(std::function<void(const QString&)> onLink) {
    // An empty onLink is replaced, so readFrame can call m_onLink without a test. The default
    // looks up the application for each link, not when the handler is set.
    m_onLink = onLink ? std::move(onLink) : [](const QString& link) {
        if (auto* app = UrlRecievingApplication::instance()) {
            app->activate(link);
        }
    };
}

// Expects the caller to hold the start lock: the probe and the unlink are separate steps, and a
// start that bound between them would lose its socket file.
bool SingleInstance::listenLocked() {
    if (m_listener >= 0) {
        return true;
    }
    if (ownedByAnotherUser(m_socketPath)) {
        qCWarning(lcShell) << "Not listening for link hand-overs: the socket" << m_socketPath
                           << "belongs to another user";
        return false;
    }
    // A socket file left by an instance that ended without closing it refuses connections;
    // it is removed only when nobody answers on it.
    {
        // The probe sends no bytes, so an instance that answers it delivers no link.
        QLocalSocket probe;
        probe.connectToServer(m_socketPath);
        if (probe.waitForConnected(kHandOverTimeoutMs)) {
            probe.abort();
            qCWarning(lcShell) << "Another instance already listens for link hand-overs on" << m_socketPath;
            return false;
        }
    }
    const QByteArray path = QFile::encodeName(m_socketPath);
    ::unlink(path.constData());
    m_listener = bindPrivateListener(path, m_socketInode);
    if (m_listener < 0) {
        return false;
    }
    // Starts that connect before the event loop runs wait in the listen queue until the notifier
    // fires.
    m_notifier = new QSocketNotifier(m_listener, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SingleInstance::onNewConnection);
    return true;
}

void SingleInstance::closeListener() {
    if (m_listener < 0) {
        return;
    }
    // The notifier goes before the descriptor is closed, so it never watches a closed or reused
    // number.
    delete m_notifier;
    m_notifier = nullptr;
    // Only the socket file this instance made: a later instance may already have its own there.
    const QByteArray path = QFile::encodeName(m_socketPath);
    struct stat info {};
    if (::lstat(path.constData(), &info) == 0 && info.st_ino == m_socketInode) {
        ::unlink(path.constData());
    }
    ::close(m_listener);
    m_listener = -1;
}

bool SingleInstance::isListening() const {
    return m_listener >= 0;
}

void SingleInstance::onNewConnection() {
    // Empties the queue in one go; the listener is non-blocking, so accept4 ends the loop with
    // EAGAIN instead of waiting.
    for (;;) {
        const int descriptor = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor >= 0) {
            // Ends a run of failures, so that the next one is logged again.
            m_acceptFailureLogged = false;
            acceptConnection(descriptor);
            continue;
        }
        // A signal, or a peer that left the queue, spoils only this attempt.
        if (errno == EINTR || errno == ECONNABORTED) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return;
        }
        // Out of descriptors, say: the listener and its socket file stay, the start that knocked
        // waits in the queue, and accepting resumes after a pause.
        if (!m_acceptFailureLogged) {
            qCWarning(lcShell) << "The running instance cannot accept a link hand-over:"
                               << std::strerror(errno) << "; trying again";
            m_acceptFailureLogged = true;
        }
        // A waiting connection keeps the descriptor readable, so an enabled notifier would fire
        // again at once.
        m_notifier->setEnabled(false);
        QTimer::singleShot(kAcceptRetryPauseMs, this, [this] {
            if (m_notifier != nullptr) {
                m_notifier->setEnabled(true);
                onNewConnection();
            }
        });
        return;
    }
}

void SingleInstance::acceptConnection(int descriptor) {
    // Links are private: a peer of another user gets nothing delivered.
    ucred peer{};
    // The kernel records these credentials when the peer connects; they are not data the peer
    // sends.
    socklen_t length = sizeof peer;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) {
        qCWarning(lcShell) << "A link hand-over from another user refused";
        ::close(descriptor);
        return;
    }
    auto* socket = new QLocalSocket(this);
    // Until this succeeds the descriptor is ours to close; afterwards the socket closes it.
    if (!socket->setSocketDescriptor(descriptor, QLocalSocket::ConnectedState, QIODevice::ReadWrite)) {
        ::close(descriptor);
        delete socket;
        return;
    }
    // deleteLater, because the signal can come from inside readFrame, while the socket is still in
    // use.
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrame(socket); });
    // A peer that never completes its frame is dropped.
    QPointer<QLocalSocket> guard(socket);
    // Counted from the accept, so it also ends a peer that sends nothing. The guard is null if the
    // socket was deleted earlier.
    QTimer::singleShot(kReceiveTimeoutMs, this, [guard] {
        if (guard && guard->state() != QLocalSocket::UnconnectedState) {
            qCWarning(lcShell) << "An incomplete link hand-over dropped";
            guard->abort();
        }
    });
    // Bytes may have arrived before readyRead was connected.
    readFrame(socket);
}

// Runs for each arrival and consumes nothing until the frame is whole. For a 300-byte link the
// header is 00 00 01 2C: with 200 bytes available it returns, and with 304 it reads. peek leaves
// the header for the next call.
void SingleInstance::readFrame(QLocalSocket* socket) {
    if (socket->property("done").toBool() || socket->bytesAvailable() < kFrameHeaderBytes) {
        return;
    }
    QByteArray header = socket->peek(kFrameHeaderBytes);
    const quint32 length = qFromBigEndian<quint32>(header.constData());
    // Tested before waiting for the body, so an announced length over the limit is never buffered
    // for.
    if (length > kMaxLinkBytes) {
        qCWarning(lcShell) << "A handed-over link is too long:" << length << "bytes";
        socket->setProperty("done", true);
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < kFrameHeaderBytes + static_cast<qint64>(length)) {
        return;
    }
    socket->read(kFrameHeaderBytes);
    const QByteArray link = socket->read(length);
    // Set before the disconnect and the handler, so bytes after the frame are ignored: one link
    // per connection.
    socket->setProperty("done", true);
    // Closing is the confirmation handOver waits for; it comes before the handler so that the
    // sender does not wait while the link is processed.
    socket->disconnectFromServer();
    qCDebug(lcShell).noquote() << "link from another start:" << logExcerpt(link);
    m_onLink(QString::fromUtf8(link));
}

} // namespace OndrixService
