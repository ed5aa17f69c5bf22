#pragma once
// The player on the session bus as an MPRIS 2 media player: the desktop's media keys, sound
// menus and playerctl drive it through here. The service keeps no player logic: calls go out
// through TMprisPorts, and the owner reports what the player does through the setters, which
// publish only values that changed (one PropertiesChanged per turn of the event loop).

#include "MprisState.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QDBusConnection;

struct TMprisIdentity {
    QString identity;     // the name a desktop shows
    QString desktopEntry; // the .desktop file's base name
    QStringList uriSchemes, mimeTypes;
};

// What the bus may ask of the player. A missing function makes that call do nothing.
struct TMprisPorts {
    std::function<void()> Raise, Quit;
    std::function<void()> Play, Pause, PlayPause, Stop, Next, Previous;
    std::function<qint64()> PositionUs;         // read on demand; 0 without one
    std::function<void(qint64)> SetPositionUs;  // within the open entry
    std::function<void(const QString&)> OpenUri;
    std::function<void(double)> SetVolume;      // 0..1
    std::function<void(bool)> SetRepeat, SetShuffle;
};

using TMprisLog = std::function<void(const QString&)>;

class TMprisService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* ObjectPath = "/org/mpris/MediaPlayer2";
    static constexpr const char* BaseName = "org.mpris.MediaPlayer2.orvessa";

    TMprisService(TMprisIdentity identity, TMprisPorts ports, TMprisLog log,
                  QObject* parent = nullptr);
    ~TMprisService() override;

    // Registers the object and the name on the session bus. Without a bus (none configured,
    // or it does not answer) the player runs without media controls: logged, false.
    bool Start();
    // The bus name taken: the plain name, or one with ".instance<pid>" when another player
    // of ours holds it. Empty before Start or when it failed.
    QString ServiceName() const { return service_; }

    void SetStatus(TMprisStatus status);
    void SetTrack(const TMprisTrack& track);
    void SetVolume(double volume);
    void SetRepeat(bool on);
    void SetShuffle(bool on);
    // The position jumped (a seek, a restart): the Seeked signal with the new position.
    void PositionJumped(qint64 positionUs);

    const TMprisState& State() const { return state_; }
    const TMprisPorts& Ports() const { return ports_; }
    const TMprisIdentity& Identity() const { return identity_; }
    // The state's changes as PropertiesChanged, at once (normally queued to the next turn).
    void Flush();

    // For the bus adaptors: the calls that check their arguments first.
    void SeekBy(qint64 offsetUs);
    void SetPosition(const QDBusObjectPath& track, qint64 positionUs);
    qint64 PositionUs() const;

signals:
    // The Seeked signal of the Player interface (relayed by its adaptor).
    void Seeked(qint64 positionUs);

private:
    void changed();

    TMprisIdentity identity_;
    TMprisPorts ports_;
    TMprisLog log_;
    TMprisState state_;
    QObject* root_ = nullptr; // the exported object; owns the adaptors
    QString service_;
    bool flushQueued_ = false;
};
