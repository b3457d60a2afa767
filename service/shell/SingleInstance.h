#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLocalSocket;
class QSocketNotifier;

namespace OndrixService {

// Keeps the program to one running instance per user. A later start hands its activation link
// to the running instance over a per-user local socket and ends; the running instance delivers
// the link through the application object's activation event path.
//
// Frame on the socket: the link's UTF-8 length as 4 bytes, big-endian, then the bytes.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // Longest link accepted in either direction; share links carry whole records, so the bound
    // is generous, but a peer cannot make us allocate more.
    static constexpr quint32 kMaxLinkBytes = 1024 * 1024;
    // How long a start waits to reach the running instance and to send its link.
    static constexpr int kHandOverTimeoutMs = 3000;
    // How long a start waits for the running instance to confirm a link it has sent. A running
    // instance that is busy (or stopped) takes the link once it resumes, so a start that gives
    // up must not run on with the same link: far longer than any ordinary pause of the program.
    static constexpr int kHandOverConfirmLimitMs = 20000;
    // How long the running instance waits for a started frame to complete.
    static constexpr int kReceiveTimeoutMs = 5000;
    // After a failed accept (no descriptor left, say) the listener waits this long before it
    // accepts again: the failure persists until descriptors are freed, and retrying at once
    // would spin the GUI thread.
    static constexpr int kAcceptRetryPauseMs = 200;

    enum class HandOver {
        NoRunningInstance, // nobody listens: this start becomes the running instance
        Delivered,         // the running instance has the link: this start should exit 0
        Unanswered,        // the link was sent but not confirmed in time: it arrives when the
                           // running instance resumes, so this start must exit without a window
        Failed             // somebody listens but the link could not be handed over
    };

    // socketPath: a full path; the default lies in the user's runtime folder.
    explicit SingleInstance(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // $XDG_RUNTIME_DIR/ondrixservice-activation, or a per-user name in the temporary folder.
    static QString defaultSocketPath();

    const QString& socketPath() const { return m_socketPath; }

    // What a start does: hands the link to the running instance (Delivered: exit 0), or, when
    // there is none, becomes the running instance and answers NoRunningInstance. Done under a
    // per-user lock, so two starts at the same moment cannot both become the running instance.
    // onLink as for listen.
    HandOver claimOrHandOver(const QString& rawLink, std::function<void(const QString&)> onLink = {},
                             int confirmLimitMs = kHandOverConfirmLimitMs);

    // Offers the link (possibly empty: a plain second start) to a running instance.
    HandOver handOver(const QString& rawLink, int timeoutMs = kHandOverTimeoutMs,
                      int confirmLimitMs = kHandOverConfirmLimitMs);

    // Becomes the running instance. Each link received is passed to onLink on this object's
    // thread; the default delivers it to UrlRecievingApplication::activate. False when the
    // socket cannot be opened (the program then runs without hand-over).
    bool listen(std::function<void(const QString&)> onLink = {});

    bool isListening() const;

private:
    void setLinkHandler(std::function<void(const QString&)> onLink);
    bool listenLocked();
    void closeListener();
    void onNewConnection();
    void acceptConnection(int descriptor);
    void readFrame(QLocalSocket* socket);

    QString m_socketPath;
    int m_listener = -1;
    // The socket file this instance made, so that only it is removed when the program ends.
    quint64 m_socketInode = 0;
    QSocketNotifier* m_notifier = nullptr;
    bool m_acceptFailureLogged = false;
    std::function<void(const QString&)> m_onLink;
};

} // namespace OndrixService
