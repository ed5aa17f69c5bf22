/*
 * Keeps the values that the media-control properties report, along with the names of the
 * properties to announce. Each setter compares the new value with the stored one and, on a change,
 * adds the property's name through note. CanSeek is derived from the status and the track length,
 * so the status and track setters also note it when it flips. The owner drains the names with
 * TakeChanged.
 */
#include "MprisState.h"

#include <algorithm>
#include <cmath>
#include <limits>

void TMprisState::note(const char* name) {
    const QString n = QString::fromLatin1(name);
    // Each name is kept at most once, in first-change order: two status changes in one turn still
    // give a single "PlaybackStatus".
    if (!changed_.contains(n)) changed_ << n;
}

void TMprisState::SetStatus(TMprisStatus status) {
    if (status == status_) return;
    const bool couldSeek = CanSeek();
    status_ = status;
    note("PlaybackStatus");
    // Stopped to Playing with a known length notes both "PlaybackStatus" and "CanSeek"; Paused to
    // Playing notes only the status.
    if (CanSeek() != couldSeek) note("CanSeek");
}

void TMprisState::SetTrack(const TMprisTrack& track) {
    if (track == track_) return;
    const bool couldSeek = CanSeek();
    track_ = track;
    note("Metadata");
    if (CanSeek() != couldSeek) note("CanSeek");
}

void TMprisState::SetVolume(double volume) {
    // NaN or infinity becomes 0 and 1.5 becomes 1.0; a difference below 1e-9 counts as no change.
    volume = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 0.0;
    if (std::abs(volume - volume_) < 1e-9) return;
    volume_ = volume;
    note("Volume");
}

void TMprisState::SetRepeat(bool on) {
    if (on == repeat_) return;
    repeat_ = on;
    note("LoopStatus");
}

void TMprisState::SetShuffle(bool on) {
    if (on == shuffle_) return;
    shuffle_ = on;
    note("Shuffle");
}

QString TMprisState::PlaybackStatus() const {
    switch (status_) {
    case TMprisStatus::Playing:
        return "Playing";
    case TMprisStatus::Paused:
        return "Paused";
    case TMprisStatus::Stopped:
        break;
    }
    return "Stopped";
}

std::optional<bool> TMprisState::RepeatFor(const QString& loopStatus) {
    // The comparison is case-sensitive, so "track" gives nothing.
    if (loopStatus == "Track") return true;
    if (loopStatus == "Playlist" || loopStatus == "None") return false;
    return std::nullopt;
}

QDBusObjectPath TMprisState::TrackPath() const {
    // The interface reserves this path for "no track".
    if (track_.id <= 0) return QDBusObjectPath("/org/mpris/MediaPlayer2/TrackList/NoTrack");
    return QDBusObjectPath(QString("/org/orvessa/Player/Track/%1").arg(track_.id));
}

QVariantMap TMprisState::Metadata() const {
    QVariantMap m;
    // Without a track the map is empty, with not even a trackid.
    if (track_.id <= 0) return m;
    m.insert("mpris:trackid", QVariant::fromValue(TrackPath()));
    if (track_.lengthUs > 0) m.insert("mpris:length", qlonglong(track_.lengthUs));
    if (!track_.title.isEmpty()) m.insert("xesam:title", track_.title);
    // xesam:artist is a list of strings in MPRIS metadata, hence the one-element list.
    if (!track_.artist.isEmpty()) m.insert("xesam:artist", QStringList{track_.artist});
    if (!track_.album.isEmpty()) m.insert("xesam:album", track_.album);
    if (!track_.url.isEmpty()) m.insert("xesam:url", track_.url);
    return m;
}

bool TMprisState::AcceptsPosition(const QDBusObjectPath& track, qint64 positionUs) const {
    // A position equal to the length is still accepted.
    return track_.id > 0 && track == TrackPath() && CanSeek() && positionUs >= 0 &&
           positionUs <= track_.lengthUs;
}

TMprisState::TSeek TMprisState::SeekFrom(qint64 nowUs, qint64 offsetUs) const {
    // Saturating: a huge offset from a client must not wrap round.
    qint64 target = 0;
    if (__builtin_add_overflow(nowUs, offsetUs, &target))
        target = offsetUs > 0 ? std::numeric_limits<qint64>::max() : 0;
    TSeek s;
    // Now 10 000 000 µs with an offset of −15 000 000 gives −5 000 000, which is clamped to 0;
    // pastEnd stays false while the length is 0 (unknown).
    s.targetUs = std::max<qint64>(0, target);
    s.pastEnd = track_.lengthUs > 0 && s.targetUs > track_.lengthUs;
    return s;
}

QStringList TMprisState::TakeChanged() {
    QStringList c;
    // The swap returns the list and leaves changed_ empty in one step.
    c.swap(changed_);
    return c;
}
