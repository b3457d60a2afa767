#include "shell/SingleInstance.h"

#include "shell/UrlRecievingApplication.h"

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QTimer>
#include <QtEndian>

#include <unistd.h>

#include <utility>

namespace OndrixService {

namespace {

constexpr int FrameHeaderBytes = 4;
// Two starts at the same moment must not both become the running instance.
constexpr int StartLockTimeoutMs = 2000;

QByteArray frame(const QByteArray& link) {
    QByteArray bytes(FrameHeaderBytes, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(link.size()), bytes.data());
    return bytes + link;
}

// Links are private: never hand one to a socket that another user put at our path.
bool ownedByAnotherUser(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && info.ownerId() != ::getuid();
}

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), m_socketPath(std::move(socketPath)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultSocketPath() {
    const QByteArray runtimeDir = qgetenv("XDG_RUNTIME_DIR");
    if (!runtimeDir.isEmpty() && QDir(QString::fromLocal8Bit(runtimeDir)).exists()) {
        return QString::fromLocal8Bit(runtimeDir) + QStringLiteral("/ondrixservice-activation");
    }
    return QDir::tempPath() + QStringLiteral("/ondrixservice-activation-") + QString::number(::getuid());
}

SingleInstance::HandOver SingleInstance::handOver(const QString& rawLink, int timeoutMs) {
    if (ownedByAnotherUser(m_socketPath)) {
        qWarning() << "SingleInstance: the socket" << m_socketPath << "belongs to another user; not used";
        return HandOver::NoRunningInstance;
    }
    const QByteArray link = rawLink.toUtf8();
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(timeoutMs)) {
        const auto error = socket.error();
        if (error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError) {
            return HandOver::NoRunningInstance;
        }
        qWarning() << "SingleInstance::handOver: cannot reach the running instance:" << socket.errorString();
        return HandOver::Failed;
    }
    if (static_cast<quint64>(link.size()) > MaxLinkBytes) {
        qWarning() << "SingleInstance::handOver: link too long:" << link.size() << "bytes";
        return HandOver::Failed;
    }
    socket.write(frame(link));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(timeoutMs)) {
            qWarning() << "SingleInstance::handOver: link not sent:" << socket.errorString();
            return HandOver::Failed;
        }
    }
    // The running instance closes the connection once it holds the whole frame.
    if (socket.state() != QLocalSocket::UnconnectedState && !socket.waitForDisconnected(timeoutMs)) {
        qWarning() << "SingleInstance::handOver: the running instance did not confirm the link";
        return HandOver::Failed;
    }
    return HandOver::Delivered;
}

SingleInstance::HandOver SingleInstance::claimOrHandOver(const QString& rawLink,
                                                         std::function<void(const QString&)> onLink) {
    QLockFile lock(m_socketPath + QStringLiteral(".lock"));
    if (!lock.tryLock(StartLockTimeoutMs)) {
        qWarning() << "SingleInstance: cannot lock" << m_socketPath + QStringLiteral(".lock");
    }
    const HandOver result = handOver(rawLink);
    if (result == HandOver::NoRunningInstance) {
        setLinkHandler(std::move(onLink));
        listenLocked();
    }
    return result;
}

bool SingleInstance::listen(std::function<void(const QString&)> onLink) {
    setLinkHandler(std::move(onLink));
    QLockFile lock(m_socketPath + QStringLiteral(".lock"));
    if (!lock.tryLock(StartLockTimeoutMs)) {
        qWarning() << "SingleInstance: cannot lock" << m_socketPath + QStringLiteral(".lock");
    }
    return listenLocked();
}

void SingleInstance::setLinkHandler(std::function<void(const QString&)> onLink) {
    m_onLink = onLink ? std::move(onLink) : [](const QString& link) {
        if (auto* app = UrlRecievingApplication::instance()) {
            app->activate(link);
        }
    };
}

bool SingleInstance::listenLocked() {
    if (ownedByAnotherUser(m_socketPath)) {
        qWarning() << "SingleInstance::listen: the socket" << m_socketPath << "belongs to another user";
        return false;
    }
    // A socket file left by an instance that ended without closing it refuses connections;
    // it is removed only when nobody answers on it.
    {
        QLocalSocket probe;
        probe.connectToServer(m_socketPath);
        if (probe.waitForConnected(HandOverTimeoutMs)) {
            probe.abort();
            qWarning() << "SingleInstance::listen: another instance already listens on" << m_socketPath;
            return false;
        }
    }
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath)) {
        qWarning() << "SingleInstance::listen: cannot listen on" << m_socketPath << ":"
                   << m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    return true;
}

bool SingleInstance::isListening() const {
    return m_server != nullptr && m_server->isListening();
}

void SingleInstance::onNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrame(socket); });
        // A peer that never completes its frame is dropped.
        QPointer<QLocalSocket> guard(socket);
        QTimer::singleShot(ReceiveTimeoutMs, this, [guard] {
            if (guard && guard->state() != QLocalSocket::UnconnectedState) {
                qWarning() << "SingleInstance: incomplete link hand-over dropped";
                guard->abort();
            }
        });
        readFrame(socket);
    }
}

void SingleInstance::readFrame(QLocalSocket* socket) {
    if (socket->property("done").toBool() || socket->bytesAvailable() < FrameHeaderBytes) {
        return;
    }
    QByteArray header = socket->peek(FrameHeaderBytes);
    const quint32 length = qFromBigEndian<quint32>(header.constData());
    if (length > MaxLinkBytes) {
        qWarning() << "SingleInstance: handed-over link too long:" << length << "bytes";
        socket->setProperty("done", true);
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < FrameHeaderBytes + static_cast<qint64>(length)) {
        return;
    }
    socket->read(FrameHeaderBytes);
    const QByteArray link = socket->read(length);
    socket->setProperty("done", true);
    socket->disconnectFromServer();
    m_onLink(QString::fromUtf8(link));
}

} // namespace OndrixService
