#pragma once
// What the desktop's media controls (MPRIS) see of the player, kept apart from the bus: the
// values of the properties, which of them changed since they were last sent, and the checks
// on the position calls. Plain Qt Core, so it tests without a bus or a window.

#include <QDBusObjectPath>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

enum class TMprisStatus { Stopped, Playing, Paused };

// The entry the player has open. id counts the entries opened during the run (0: none yet);
// the same file opened twice gets two ids.
struct TMprisTrack {
    int id = 0;
    qint64 lengthUs = 0; // 0: unknown
    QString title, artist, album, url;
    bool operator==(const TMprisTrack&) const = default;
};

class TMprisState {
public:
    // Each setter notes the properties whose value it changed; the same value notes nothing.
    void SetStatus(TMprisStatus status);
    void SetTrack(const TMprisTrack& track);
    void SetVolume(double volume); // 0..1, clamped
    void SetRepeat(bool on);
    void SetShuffle(bool on);

    TMprisStatus Status() const { return status_; }
    const TMprisTrack& Track() const { return track_; }
    QString PlaybackStatus() const;
    // The player's repeat replays the current entry; without it the list wraps round.
    QString LoopStatus() const { return repeat_ ? "Track" : "Playlist"; }
    // Repeat wanted for a LoopStatus text; nothing for a text that is not one.
    static std::optional<bool> RepeatFor(const QString& loopStatus);
    bool Shuffle() const { return shuffle_; }
    double Volume() const { return volume_; }
    QVariantMap Metadata() const;
    QDBusObjectPath TrackPath() const;
    // Seeking needs an open entry whose length is known.
    bool CanSeek() const { return status_ != TMprisStatus::Stopped && track_.lengthUs > 0; }

    // SetPosition applies only to the entry it names and within its length.
    bool AcceptsPosition(const QDBusObjectPath& track, qint64 positionUs) const;
    // Where a relative seek lands: before the start is the start; past the end means "next".
    struct TSeek {
        qint64 targetUs = 0;
        bool pastEnd = false;
    };
    TSeek SeekFrom(qint64 nowUs, qint64 offsetUs) const;

    // The names of the changed properties, each once in the order first changed; clears them.
    QStringList TakeChanged();
    bool HasChanges() const { return !changed_.isEmpty(); }

private:
    void note(const char* name);

    TMprisStatus status_ = TMprisStatus::Stopped;
    TMprisTrack track_;
    double volume_ = 1.0;
    bool repeat_ = false, shuffle_ = false;
    QStringList changed_;
};
