// The media controls' view of the player without a bus: what counts as a change, the
// metadata's keys and bus types, and the checks on the position calls.
#include "MprisState.h"

#include <QDBusObjectPath>
#include <gtest/gtest.h>
#include <limits>

namespace {
// Every field but id and length is fixed, so two calls with equal arguments build equal tracks,
// which the unchanged-entry check below depends on.
TMprisTrack track(int id, qint64 lengthUs) {
    TMprisTrack t;
    t.id = id;
    t.lengthUs = lengthUs;
    t.title = "Morning Tune";
    t.artist = "Ada Example";
    t.album = "Dawn";
    t.url = "file:///music/morning.mp3";
    return t;
}
} // namespace

TEST(MprisState, OnlyRealChangesAreNotedEachOnceInOrder) {
    TMprisState s;
    // Each setter is given the value a new state already holds, so nothing is noted and the first
    // TakeChanged comes back empty.
    s.SetVolume(1.0); // the starting value
    s.SetRepeat(false);
    s.SetShuffle(false);
    s.SetStatus(TMprisStatus::Stopped);
    EXPECT_TRUE(s.TakeChanged().isEmpty());

    // A new entry starting: metadata, status, and seeking becomes possible.
    s.SetTrack(track(1, 5'000'000));
    s.SetStatus(TMprisStatus::Playing);
    s.SetStatus(TMprisStatus::Playing);
    s.SetVolume(0.5);
    s.SetVolume(0.5);
    // Repeated equal values are noted once, in the order of their first change; CanSeek follows
    // from a track with a length together with the Playing status.
    EXPECT_EQ(s.TakeChanged(), (QStringList{"Metadata", "PlaybackStatus", "CanSeek", "Volume"}));
    // TakeChanged empties the list, so a second call right after returns nothing.
    EXPECT_TRUE(s.TakeChanged().isEmpty());

    // The same entry again changes nothing; a stream title does.
    s.SetTrack(track(1, 5'000'000));
    EXPECT_TRUE(s.TakeChanged().isEmpty());
    TMprisTrack retitled = track(1, 5'000'000);
    retitled.title = "News at Nine";
    // The id is unchanged, but a different title still counts as new metadata, so the comparison
    // covers more than the id.
    s.SetTrack(retitled);
    EXPECT_EQ(s.TakeChanged(), QStringList{"Metadata"});

    // Pausing keeps seeking possible; stopping ends it.
    s.SetStatus(TMprisStatus::Paused);
    EXPECT_EQ(s.TakeChanged(), QStringList{"PlaybackStatus"});
    s.SetStatus(TMprisStatus::Stopped);
    // Stopped ends seeking, so CanSeek is noted after the status.
    EXPECT_EQ(s.TakeChanged(), (QStringList{"PlaybackStatus", "CanSeek"}));

    s.SetRepeat(true);
    s.SetShuffle(true);
    EXPECT_EQ(s.TakeChanged(), (QStringList{"LoopStatus", "Shuffle"}));
    EXPECT_EQ(s.LoopStatus(), "Track");
    EXPECT_EQ(s.PlaybackStatus(), "Stopped");
}

// Volume is clamped to 0..1, and NaN becomes 0.
TEST(MprisState, VolumeStaysInRange) {
    TMprisState s;
    s.SetVolume(1.7);
    EXPECT_DOUBLE_EQ(s.Volume(), 1.0);
    s.SetVolume(-0.2);
    EXPECT_DOUBLE_EQ(s.Volume(), 0.0);
    s.SetVolume(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(s.Volume(), 0.0);
}

TEST(MprisState, MetadataCarriesTheBusTypesAndLeavesOutWhatIsUnknown) {
    TMprisState s;
    EXPECT_TRUE(s.Metadata().isEmpty()); // nothing opened yet
    // With no track opened, TrackPath is the MPRIS "NoTrack" path.
    EXPECT_EQ(s.TrackPath().path(), "/org/mpris/MediaPlayer2/TrackList/NoTrack");

    s.SetTrack(track(7, 5'000'000));
    const QVariantMap m = s.Metadata();
    EXPECT_EQ(m.value("mpris:trackid").value<QDBusObjectPath>().path(),
              "/org/orvessa/Player/Track/7");
    // The length must travel as a 64-bit integer (LongLong), not any integer type.
    EXPECT_EQ(m.value("mpris:length").typeId(), QMetaType::LongLong);
    EXPECT_EQ(m.value("mpris:length").toLongLong(), 5'000'000);
    EXPECT_EQ(m.value("xesam:title").toString(), "Morning Tune");
    // xesam:artist is a list of strings on the bus.
    EXPECT_EQ(m.value("xesam:artist").typeId(), QMetaType::QStringList);
    EXPECT_EQ(m.value("xesam:artist").toStringList(), QStringList{"Ada Example"});
    EXPECT_EQ(m.value("xesam:album").toString(), "Dawn");
    EXPECT_EQ(m.value("xesam:url").toString(), "file:///music/morning.mp3");

    // A stream: no length, no album.
    TMprisTrack stream;
    stream.id = 8;
    stream.title = "Radio";
    stream.url = "http://radio.example/live";
    s.SetTrack(stream);
    // Fields the stream leaves unset get no key. QVariantMap keeps keys sorted, so this list is in
    // alphabetical order, not the order of insertion.
    EXPECT_EQ(s.Metadata().keys(),
              (QStringList{"mpris:trackid", "xesam:title", "xesam:url"}));
}

TEST(MprisState, SetPositionAppliesOnlyToTheOpenEntryWithinItsLength) {
    TMprisState s;
    s.SetTrack(track(3, 5'000'000));
    s.SetStatus(TMprisStatus::Playing);
    const QDBusObjectPath current("/org/orvessa/Player/Track/3");
    const QDBusObjectPath older("/org/orvessa/Player/Track/2");
    // Accepted positions run from 0 to the length inclusive: 5'000'000 passes, one microsecond
    // more or a negative value fails, and so does any track path other than the open one.
    struct Case {
        QDBusObjectPath track;
        qint64 position;
        bool accepted;
    } cases[] = {
        {current, 0, true},
        {current, 2'500'000, true},
        {current, 5'000'000, true},
        {current, 5'000'001, false},
        {current, -1, false},
        {older, 2'500'000, false}, // a call meant for the entry before
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.AcceptsPosition(c.track, c.position), c.accepted)
            << c.track.path().toStdString() << " @ " << c.position;

    s.SetStatus(TMprisStatus::Stopped);
    // Once stopped, even the current track's path and an in-range position are refused.
    EXPECT_FALSE(s.AcceptsPosition(current, 1'000'000)); // nothing open to move in

    // A length of 0 means the length is unknown: seeking is off and even position 0 is refused.
    TMprisTrack unknownLength = track(4, 0);
    s.SetTrack(unknownLength);
    s.SetStatus(TMprisStatus::Playing);
    EXPECT_FALSE(s.CanSeek());
    EXPECT_FALSE(s.AcceptsPosition(QDBusObjectPath("/org/orvessa/Player/Track/4"), 0));
}

// Targets below 0 are clamped to 0, but targets past the length are kept and flagged: 9'000'000 +
// 1'000'000 lands exactly on the end and is not past it. An offset of max saturates at max instead
// of overflowing, and the most negative offset yields 0.
TEST(MprisState, RelativeSeeksStopAtTheStartAndGoOnPastTheEnd) {
    TMprisState s;
    s.SetTrack(track(1, 10'000'000));
    s.SetStatus(TMprisStatus::Playing);
    constexpr qint64 big = std::numeric_limits<qint64>::max();
    struct Case {
        qint64 now, offset, target;
        bool pastEnd;
    } cases[] = {
        {2'000'000, 3'000'000, 5'000'000, false},
        {2'000'000, -5'000'000, 0, false},
        {9'000'000, 1'000'000, 10'000'000, false},
        {9'000'000, 1'000'001, 10'000'001, true},
        {9'000'000, big, big, true},        // no wrap round
        {9'000'000, -big - 1, 0, false},
    };
    for (const Case& c : cases) {
        const auto seek = s.SeekFrom(c.now, c.offset);
        EXPECT_EQ(seek.targetUs, c.target) << c.now << " + " << c.offset;
        EXPECT_EQ(seek.pastEnd, c.pastEnd) << c.now << " + " << c.offset;
    }
}

TEST(MprisState, LoopStatusTexts) {
    EXPECT_EQ(TMprisState::RepeatFor("Track"), true);
    EXPECT_EQ(TMprisState::RepeatFor("Playlist"), false);
    EXPECT_EQ(TMprisState::RepeatFor("None"), false);
    // Matching is case-sensitive, and any unknown text gives nullopt instead of a repeat setting.
    EXPECT_EQ(TMprisState::RepeatFor("track"), std::nullopt);
    EXPECT_EQ(TMprisState::RepeatFor(""), std::nullopt);
}
