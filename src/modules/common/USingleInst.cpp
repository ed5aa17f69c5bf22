/*
 * Implements the one-instance rule over a local socket. A second start calls CanStartApp:
 * FindRunningInstance connects to the server path, and exchange sends one encoded message and
 * waits for the u32 answer. A successful parameter hand-off is followed by a restore request. The
 * running instance calls CreateParams to listen. onNewConnection admits same-user sockets up to a
 * limit and arms a deadline timer on each. onReadyRead gathers bytes in a socket property and
 * passes each complete message to HandleMessage, which calls the handlers or RestoreMainWindow.
 * The process-wide object is made lazily by a replaceable factory.
 */
#include "USingleInst.h"
#include "CommonProc.h"
#include "HandOffProtocol.h"
#include "LocalPeer.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QWidget>
#include <QtEndian>

namespace {
constexpr int kReplyTimeoutMs = 10000; // the receiver may be busy building its windows
// A sender gets this long for each message; a connection that is idle or stuck half-way
// through a message is closed after it.
constexpr int kMessageDeadlineMs = 2000;
// Genuine senders come one at a time; more than this at once is someone flooding us.
constexpr int kMaxConnections = 16;

// Function-local statics are built on first call, so the default factory exists whichever of
// RegisterInstanceClass or SingleInstance runs first.
TSingleInstFactory& factory() {
    static TSingleInstFactory f = [] { return std::make_unique<TSingleInst>(); };
    return f;
}
std::unique_ptr<TSingleInst>& instance() {
    static std::unique_ptr<TSingleInst> i;
    return i;
}
QPointer<QWidget>& appMainWindow() {
    static QPointer<QWidget> w;
    return w;
}
} // namespace

// This only matters before the first SingleInstance call, because an object already made is kept.
void RegisterInstanceClass(TSingleInstFactory f) {
    factory() = std::move(f);
}
TSingleInst& SingleInstance() {
    // The object is created on first use. After FreeSingleInstance, a later call builds a new one
    // from the current factory.
    if (!instance()) instance() = factory()();
    return *instance();
}
void FreeSingleInstance() {
    instance().reset();
}
void SetApplicationMainWindow(QWidget* window) {
    appMainWindow() = window;
}
QWidget* ApplicationMainWindow() {
    return appMainWindow();
}

TSingleInst::TSingleInst() : fEnsureRestoreMsg(HandOff::kEnsureRestore) {}
TSingleInst::~TSingleInst() = default;

static QString instanceKey() {
    // Separate data folders (portable copies, tests) are separate instances.
    const QByteArray dir = (AppDir.isEmpty() ? ComputeAppDir() : AppDir).toUtf8();
    // Hashing the folder gives a short name with no path separators. Only the first 12 hex digits
    // of the SHA-1 are used.
    return QString::fromLatin1(
        QCryptographicHash::hash(dir, QCryptographicHash::Sha1).toHex().left(12));
}

QString TSingleInst::ServerPath() const {
    const QString folder = PrivateRuntimeFolder();
    // An empty runtime folder gives an empty path, which FindRunningInstance and CreateParams
    // treat as having no server.
    return folder.isEmpty() ? QString() : folder + "/" + InstanceClassName() + "-" + instanceKey();
}

QString TSingleInst::LockPath() const {
    const QString folder = PrivateRuntimeFolder();
    // The prefix is fixed rather than taken from InstanceClassName, so subclasses with other class
    // names still share one lock per data folder.
    return folder.isEmpty() ? QString() : folder + "/Orvessa-" + instanceKey() + ".lock";
}

std::unique_ptr<QLocalSocket> TSingleInst::FindRunningInstance() {
    const QString path = ServerPath();
    if (path.isEmpty()) return nullptr;
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(path);
    // If no server answers within a second, it counts as no running instance, and this process may
    // start.
    if (!socket->waitForConnected(1000)) return nullptr;
    return socket;
}

bool TSingleInst::exchange(QLocalSocket& socket, uint32_t kind, uint32_t tag,
                           const QByteArray& data) {
    socket.write(HandOff::EncodeMessage({kind, tag, data}));
    // A write timeout, a read timeout or a closed socket all give false, the same as a refusal.
    if (!socket.waitForBytesWritten(kReplyTimeoutMs)) return false;
    QElapsedTimer timer;
    timer.start();
    // The answer may arrive in pieces. The loop waits until all four bytes are there, with one
    // 10-second budget shared across all the waits.
    while (socket.bytesAvailable() < 4) {
        const int left = kReplyTimeoutMs - int(timer.elapsed());
        if (left <= 0 || !socket.waitForReadyRead(left)) return false;
    }
    const QByteArray reply = socket.read(4);
    return qFromLittleEndian<uint32_t>(reply.constData()) == 1;
}

bool TSingleInst::SendParamsToRunning(QLocalSocket& window, const QStringList& params) {
    return exchange(window, HandOff::kCopyData, ParamWatermark(), HandOff::EncodeParams(params));
}

bool TSingleInst::CanStartApp(const QStringList& params) {
    auto window = FindRunningInstance();
    if (!window) return true;
    bool result = params.isEmpty() ? true : SendParamsToRunning(*window, params);
    // The restore request is sent after a successful hand-off, or always when there are no
    // parameters. Its own answer is ignored.
    if (result) exchange(*window, fEnsureRestoreMsg, 0, {});
    // The result is inverted. For example, with no parameters, result is true and the function
    // returns false, so the second start only brings the running window forward.
    return !result;
}

bool TSingleInst::SendActionToRunning(const QString& action) {
    auto window = FindRunningInstance();
    return window && exchange(*window, HandOff::kCopyData, 0, HandOff::EncodeText(action));
}

bool TSingleInst::CreateParams(QWidget* mainWindow) {
    mainWindow_ = mainWindow;
    const QString path = ServerPath();
    // A second call only updates the window to restore and does not create another server. It
    // returns whether a server already exists.
    if (path.isEmpty() || server_) return server_ != nullptr;
    server_ = new QLocalServer(this);
    // UserAccessOption limits access to the socket to the owning user.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left by a crashed instance would block listening. We hold the
    // instance lock, so nobody else is serving on it.
    QLocalServer::removeServer(path);
    if (!server_->listen(path)) {
        LogDebug("Single instance: cannot listen on " + path + ": " + server_->errorString());
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, &TSingleInst::onNewConnection);
    return true;
}

void TSingleInst::onNewConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // Connections over the limit or from another user are dropped unread. The flood is logged
        // only once per object.
        if (connections_ >= kMaxConnections || !PeerIsSameUser(socket->socketDescriptor())) {
            if (connections_ >= kMaxConnections && !reportedFlood_) {
                reportedFlood_ = true;
                LogDebug(QString("Single instance: more than %1 connections at once; refusing "
                                 "the others").arg(kMaxConnections));
            }
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++connections_;
        // Only admitted sockets are counted. The count falls on deletion, so the limit covers
        // sockets that are still alive, including those awaiting deleteLater.
        connect(socket, &QObject::destroyed, this, [this] { --connections_; });
        socket->setProperty("buffer", QByteArray());
        // The timer is a child of the socket, so it goes with it. onReadyRead finds it by this
        // object name to restart it.
        auto* deadline = new QTimer(socket);
        deadline->setObjectName("deadline");
        deadline->setSingleShot(true);
        deadline->setInterval(kMessageDeadlineMs);
        // When the deadline passes, the connection is aborted, even in the middle of a message.
        connect(deadline, &QTimer::timeout, socket, [socket] { socket->abort(); });
        deadline->start();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, [socket] {
            // The buffer goes with the connection, not with the deferred delete.
            socket->setProperty("buffer", QVariant());
            socket->deleteLater();
        });
    }
}

void TSingleInst::onReadyRead(QLocalSocket* socket) {
    // Bytes left from an earlier read are joined to the new ones. The property stays cleared while
    // parsing and is set again only if a partial message remains.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", QVariant());
    // One read may hold several messages. Each complete one gets its own 4-byte answer, in order.
    for (;;) {
        HandOff::Message m;
        const auto r = HandOff::TakeMessage(buffer, &m);
        if (r == HandOff::ParseResult::NeedMore) break;
        char reply[4];
        // A bad header gets a 0 answer and a close. The rest of the buffer is dropped, because the
        // stream can no longer be split into messages.
        if (r == HandOff::ParseResult::Invalid) {
            qToLittleEndian<uint32_t>(0, reply);
            socket->write(reply, 4);
            socket->flush();
            socket->disconnectFromServer();
            buffer.clear();
            break;
        }
        qToLittleEndian<uint32_t>(HandleMessage(m.kind, m.tag, m.data), reply);
        socket->write(reply, 4);
        socket->flush();
        // A complete message earns the sender time for the next one.
        if (auto* deadline = socket->findChild<QTimer*>("deadline")) deadline->start();
    }
    if (!buffer.isEmpty()) socket->setProperty("buffer", buffer);
}

int TSingleInst::OpenConnections() const {
    return connections_;
}

// Returns 1 when the message was handled, and 0 for an unknown kind, an unknown tag or a body that
// does not decode.
uint32_t TSingleInst::HandleMessage(uint32_t kind, uint32_t tag, const QByteArray& data) {
    if (kind == fEnsureRestoreMsg) {
        RestoreMainWindow();
        return 1;
    }
    if (kind != HandOff::kCopyData) return 0;
    // A watermark of 0 would clash with the tag of action texts. So the base class, whose
    // watermark is 0, never accepts parameters.
    if (tag == ParamWatermark() && tag != 0) {
        const auto params = HandOff::DecodeParams(data);
        if (!params) return 0;
        // Parameters reach the handler in order. With no handler they are dropped, but the answer
        // is still 1.
        for (const QString& p : *params)
            if (fOnProcessParam) fOnProcessParam(p);
        return 1;
    }
    if (tag == 0) {
        const auto text = HandOff::DecodeText(data);
        if (!text) return 0;
        if (fOnProcessActions) fOnProcessActions(*text);
        return 1;
    }
    return 0;
}

void TSingleInst::RestoreMainWindow() {
    // The registered main window comes first, and the one given to CreateParams is the fallback.
    // Being QPointers, either becomes null once its widget is destroyed.
    QWidget* w = ApplicationMainWindow();
    if (!w) w = mainWindow_;
    if (!w) return;
    // A minimized window is restored to normal before it is raised, so it does not come forward
    // still minimized.
    if (w->isMinimized()) w->showNormal();
    if (w->isHidden()) w->show();
    w->raise();
    w->activateWindow();
}
