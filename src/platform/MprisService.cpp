/*
 * Exposes the player on the session bus under the MPRIS interfaces. Two adaptors on one hidden
 * QObject serve the root and Player interfaces. Their getters read the service's state_ and
 * identity; their setters and slots call the function ports given at construction, skipping any
 * that are empty. The application pushes changes through the Set* methods, and each marks state_
 * and queues one Flush, which sends a single PropertiesChanged signal with the current value of
 * every changed Player property. Start must succeed before anything is published.
 */
#include "MprisService.h"
#include "SessionBus.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QMetaObject>
#include <QMetaProperty>
#include <algorithm>
#include <cmath>

namespace {
constexpr const char* PlayerInterface = "org.mpris.MediaPlayer2.Player";

// Ports are optional; an empty one makes the bus call a no-op.
void call(const std::function<void()>& f) {
    if (f) f();
}
} // namespace

// org.mpris.MediaPlayer2: who we are, Raise and Quit.
class TMprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)
public:
    TMprisRootAdaptor(QObject* object, TMprisService& service)
        : QDBusAbstractAdaptor(object), s(service) {}
    // Each capability is true exactly when its port was supplied.
    bool CanQuit() const { return bool(s.Ports().Quit); }
    bool CanRaise() const { return bool(s.Ports().Raise); }
    bool HasTrackList() const { return false; }
    QString Identity() const { return s.Identity().identity; }
    QString DesktopEntry() const { return s.Identity().desktopEntry; }
    QStringList SupportedUriSchemes() const { return s.Identity().uriSchemes; }
    QStringList SupportedMimeTypes() const { return s.Identity().mimeTypes; }

public slots:
    void Raise() { call(s.Ports().Raise); }
    // The shutdown may show a message (a disc is being written): the reply goes out first.
    void Quit() {
        if (s.Ports().Quit)
            QMetaObject::invokeMethod(&s, [f = s.Ports().Quit] { f(); }, Qt::QueuedConnection);
    }

private:
    TMprisService& s;
};

// org.mpris.MediaPlayer2.Player: the transport.
class TMprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(QString LoopStatus READ LoopStatus WRITE SetLoopStatus)
    Q_PROPERTY(double Rate READ Rate WRITE SetRate)
    Q_PROPERTY(bool Shuffle READ Shuffle WRITE SetShuffle)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(double MinimumRate READ Rate)
    Q_PROPERTY(double MaximumRate READ Rate)
    Q_PROPERTY(bool CanGoNext READ CanControl)
    Q_PROPERTY(bool CanGoPrevious READ CanControl)
    Q_PROPERTY(bool CanPlay READ CanControl)
    Q_PROPERTY(bool CanPause READ CanControl)
    Q_PROPERTY(bool CanSeek READ CanSeek)
    Q_PROPERTY(bool CanControl READ CanControl)
public:
    TMprisPlayerAdaptor(QObject* object, TMprisService& service)
        : QDBusAbstractAdaptor(object), s(service) {
        // Relays the service's Seeked so it goes out as the Player interface's signal.
        connect(&s, &TMprisService::Seeked, this, &TMprisPlayerAdaptor::Seeked);
    }
    QString PlaybackStatus() const { return s.State().PlaybackStatus(); }
    QString LoopStatus() const { return s.State().LoopStatus(); }
    void SetLoopStatus(const QString& value) {
        // When RepeatFor yields no value, the request is dropped.
        const auto repeat = TMprisState::RepeatFor(value);
        if (repeat && s.Ports().SetRepeat) s.Ports().SetRepeat(*repeat);
    }
    // No speed control through the bus: the tempo bar is the player's own.
    double Rate() const { return 1.0; }
    // Rate stays at 1.0, and MinimumRate and MaximumRate read the same getter, so the advertised
    // range is 1.0 to 1.0.
    void SetRate(double) {}
    bool Shuffle() const { return s.State().Shuffle(); }
    void SetShuffle(bool on) {
        if (s.Ports().SetShuffle) s.Ports().SetShuffle(on);
    }
    QVariantMap Metadata() const { return s.State().Metadata(); }
    double Volume() const { return s.State().Volume(); }
    void SetVolume(double v) {
        // NaN and infinity are ignored; other values are clamped to 0..1, e.g. 1.5 becomes 1.0.
        if (s.Ports().SetVolume && std::isfinite(v)) s.Ports().SetVolume(std::clamp(v, 0.0, 1.0));
    }
    qlonglong Position() const { return s.PositionUs(); }
    bool CanSeek() const { return s.State().CanSeek(); }
    // Always true, so CanGoNext, CanGoPrevious, CanPlay and CanPause are always advertised as
    // well.
    bool CanControl() const { return true; }

public slots:
    void Next() { call(s.Ports().Next); }
    void Previous() { call(s.Ports().Previous); }
    void Pause() { call(s.Ports().Pause); }
    void PlayPause() { call(s.Ports().PlayPause); }
    void Stop() { call(s.Ports().Stop); }
    void Play() { call(s.Ports().Play); }
    void Seek(qlonglong offset) { s.SeekBy(offset); }
    void SetPosition(const QDBusObjectPath& track, qlonglong position) {
        s.SetPosition(track, position);
    }
    void OpenUri(const QString& uri) {
        if (s.Ports().OpenUri) s.Ports().OpenUri(uri);
    }

signals:
    void Seeked(qlonglong position);

private:
    TMprisService& s;
};

TMprisService::TMprisService(TMprisIdentity identity, TMprisPorts ports, TMprisLog log,
                             QObject* parent)
    : QObject(parent), identity_(std::move(identity)), ports_(std::move(ports)),
      log_(std::move(log)) {}

TMprisService::~TMprisService() {
    if (!service_.isEmpty()) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Unregistered only when Start succeeded; deleting root_ also deletes both adaptors, which
        // are its children.
        bus.unregisterObject(ObjectPath);
        bus.unregisterService(service_);
    }
    delete root_;
}

bool TMprisService::Start() {
    auto fail = [this](const QString& why) {
        if (log_) log_("Media controls (MPRIS) off: " + why);
        return false;
    };
    // Already on the bus: a second Start does nothing.
    if (!service_.isEmpty()) return true;
    if (!SessionBusConfigured()) return fail("no session bus");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return fail("the session bus does not answer");
    // The adaptors are built once and kept after a failed Start, so a retry reuses them.
    if (!root_) {
        root_ = new QObject;
        new TMprisRootAdaptor(root_, *this);
        new TMprisPlayerAdaptor(root_, *this);
    }
    // ExportAdaptors publishes both interfaces at the one object path.
    if (!bus.registerObject(ObjectPath, root_, QDBusConnection::ExportAdaptors))
        return fail("the object path is taken");
    // A second player of ours (another user data folder) takes a name of its own.
    QString name = BaseName;
    if (!bus.registerService(name)) {
        // Example: with the base name taken, process 4321 tries BaseName followed by
        // ".instance4321".
        name = QString("%1.instance%2").arg(BaseName).arg(QCoreApplication::applicationPid());
        if (!bus.registerService(name)) {
            // The object is withdrawn, so a failed Start leaves nothing registered.
            bus.unregisterObject(ObjectPath);
            return fail("no bus name could be taken");
        }
    }
    service_ = name;
    if (log_) log_("Media controls (MPRIS) on the session bus as " + name);
    return true;
}

void TMprisService::SetStatus(TMprisStatus status) {
    state_.SetStatus(status);
    changed();
}

void TMprisService::SetTrack(const TMprisTrack& track) {
    state_.SetTrack(track);
    changed();
}

void TMprisService::SetVolume(double volume) {
    state_.SetVolume(volume);
    changed();
}

void TMprisService::SetRepeat(bool on) {
    state_.SetRepeat(on);
    changed();
}

void TMprisService::SetShuffle(bool on) {
    state_.SetShuffle(on);
    changed();
}

void TMprisService::PositionJumped(qint64 positionUs) {
    // Whatever changed before the jump is published before it.
    Flush();
    // Seeked goes out only while registered.
    if (!service_.isEmpty()) emit Seeked(positionUs);
}

void TMprisService::changed() {
    // Only the first change in a turn queues a Flush; later changes join it.
    if (!state_.HasChanges() || flushQueued_) return;
    flushQueued_ = true;
    // One turn of the event loop gathers what a single transport event changes (a new entry
    // changes the metadata and the status together).
    QMetaObject::invokeMethod(this, &TMprisService::Flush, Qt::QueuedConnection);
}

void TMprisService::Flush() {
    // Reset first, so a change made after this point queues a new flush.
    flushQueued_ = false;
    const QStringList names = state_.TakeChanged();
    if (names.isEmpty() || service_.isEmpty() || !root_) return;
    // The changed names are read as properties of the player adaptor, so each must be one of its
    // Q_PROPERTY names; the values are read now, not when each change was made.
    QDBusAbstractAdaptor* player = root_->findChild<TMprisPlayerAdaptor*>();
    QVariantMap values;
    for (const QString& name : names)
        values.insert(name, player->property(name.toLatin1().constData()));
    QDBusMessage signal = QDBusMessage::createSignal(
        ObjectPath, "org.freedesktop.DBus.Properties", "PropertiesChanged");
    // The trailing empty list is the invalidated-properties argument: every changed value is sent
    // inline.
    signal << QString(PlayerInterface) << values << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

qint64 TMprisService::PositionUs() const {
    // Reported as 0 while stopped or without a position port; a negative position is raised to 0.
    if (state_.Status() == TMprisStatus::Stopped || !ports_.PositionUs) return 0;
    return std::max<qint64>(0, ports_.PositionUs());
}

void TMprisService::SeekBy(qint64 offsetUs) {
    if (!state_.CanSeek()) return;
    const auto seek = state_.SeekFrom(PositionUs(), offsetUs);
    // SeekFrom works from the current position and the offset; a seek past the end moves to the
    // next entry instead.
    if (seek.pastEnd)
        call(ports_.Next);
    else if (ports_.SetPositionUs)
        ports_.SetPositionUs(seek.targetUs);
}

void TMprisService::SetPosition(const QDBusObjectPath& track, qint64 positionUs) {
    // Requests that state_ does not accept for this track and position are dropped silently.
    if (state_.AcceptsPosition(track, positionUs) && ports_.SetPositionUs)
        ports_.SetPositionUs(positionUs);
}

#include "MprisService.moc"
