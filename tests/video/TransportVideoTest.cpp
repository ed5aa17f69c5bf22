// The transport's video branch with the real pipeline: a video plays like a track (the
// "DSPack" text, progress in seconds, pause, seek, volume, the end advancing), the
// converter's mode never touches it, and DVD problems come as messages.
#include "Transport.h"
#include "VideoFixtures.h"
#include "VideoPlayer.h"
#include "WaitUntil.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
// A two-entry playlist held in memory. Index is the entry being played (Plindex), and Selected is
// the highlighted one, where -1 means none.
class TTwoEntries : public TTransportPlaylist {
public:
    std::vector<TPlaylistItem> Entries;
    int Index = 0, Selected = -1;
    int Count() const override { return int(Entries.size()); }
    int SelectedIndex() const override { return Selected; }
    void Select(int index) override { Selected = index; }
    void Deselect(int) override { Selected = -1; }
    int Plindex() const override { return Index; }
    void SetPlindex(int index) override { Index = index; }
    // Out-of-range indexes give nullptr instead of touching the vector.
    pPlaylistItem Item(int index) override {
        return index >= 0 && index < Count() ? &Entries[size_t(index)] : nullptr;
    }
    int RandomUnplayed() override { return 0; }
    // Only marks the entry as having its tag; nothing is read from the file.
    void ReadTagsNow(pPlaylistItem e, const QString&) override { e->fHaveTag = true; }
    void Repaint() override {}
    void ShowRepeat(bool) override {}
    void ShowShuffle(bool) override {}
};

// The extension is the text after the last dot, lower-cased and prefixed with a dot:
// "/x/second.mkv" gives ".mkv".
TPlaylistItem Entry(const QString& path) {
    TPlaylistItem e;
    e.SetFilename(path);
    e.SetExtension("." + path.section('.', -1).toLower());
    return e;
}
} // namespace

class TransportVideoTest : public testing::Test {
protected:
    // The test is skipped when the pipeline is unavailable or ffmpeg fails. The clips are 2 s at
    // 440 Hz and 3 s at 660 Hz; the tests check those lengths to tell which clip is open.
    void SetUp() override {
        QString why;
        if (!TVideoPlayer::Available(&why)) GTEST_SKIP() << why.toStdString();
        First = MakeTestClip(Dir.path(), "first.mp4", 2, 440);
        Second = MakeTestClip(Dir.path(), "second.mkv", 3, 660);
        if (First.isEmpty() || Second.isEmpty()) GTEST_SKIP() << "ffmpeg could not make the clips";
        Video.SetAudioOutput(QString(), true);
        Player.SetVideoPlayer(&Video);
        List.Entries = {Entry(First), Entry(Second)};
        Player.SetPlaylist(&List);
    }
    QTemporaryDir Dir;
    QString First, Second;
    QStringList Messages;
    TVideoPlayer Video;
    // Every message the transport shows the user lands in Messages. Video is declared before
    // Player, so it is built first and destroyed after Player.
    TTransport Player{[this](const QString& m) { Messages << m; }};
    TTwoEntries List;
};

// PlayItem starts entry 0 through the video branch: the ordinary stream channel stays 0, and the
// range is in seconds, so 2 for the 2 s clip.
TEST_F(TransportVideoTest, VideoPlaysLikeATrackAndItsEndStartsTheNextEntry) {
    QSignalSpy format(&Player, &TTransport::FormatText);
    QSignalSpy range(&Player, &TTransport::PositionRange);
    QSignalSpy started(&Player, &TTransport::Started);
    QSignalSpy opened(&Player, &TTransport::VideoOpened);
    Player.PlayItem();
    ASSERT_TRUE(Player.DsPackOn());
    EXPECT_EQ(Player.Channel(), 0u);
    EXPECT_TRUE(Player.IsActive());
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.last().at(0).toString(), First);
    EXPECT_TRUE(format.last().at(0).toString().startsWith("DSPack @ "));
    EXPECT_EQ(range.last().at(0).toBool(), true);
    EXPECT_EQ(range.last().at(1).toLongLong(), 2); // seconds
    EXPECT_EQ(Player.SongLength(), 2);

    // Volume 40 maps to 0.4 on the player. Muting sets 0, and unmuting restores 0.4.
    Player.SetVolume(40);
    EXPECT_DOUBLE_EQ(Video.Volume(), 0.4);
    Player.SetMuted(true);
    EXPECT_DOUBLE_EQ(Video.Volume(), 0.0);
    Player.SetMuted(false);
    EXPECT_DOUBLE_EQ(Video.Volume(), 0.4);

    Player.PauseItem();
    EXPECT_TRUE(Player.IsPaused());
    Player.BeginSeek();
    // One bar unit is one second, so the position must reach 1000 ms. Read back through
    // PositionBytes and Bytes2Seconds, the value stays 1 and 1.0.
    Player.SeekTo(1); // the bar's unit is the second for a video
    ASSERT_TRUE(WaitUntil([&] { return Player.PositionMs() >= 1000; }, 2s)) << Player.PositionMs();
    EXPECT_EQ(Player.PositionBytes().value_or(99), 1u);
    EXPECT_DOUBLE_EQ(Player.Bytes2Seconds(1), 1.0);
    Player.UnpauseItem();
    EXPECT_FALSE(Player.IsPaused());

    // The end moves on to the next entry, another video in a fresh pipeline.
    ASSERT_TRUE(WaitUntil([&] { return List.Index == 1; }, 4s));
    // The first clip's end advanced to index 1, which opened the 3 s second clip in a new
    // pipeline.
    EXPECT_TRUE(Player.DsPackOn());
    EXPECT_EQ(opened.last().at(0).toString(), Second);
    EXPECT_EQ(range.last().at(1).toLongLong(), 3);

    QSignalSpy closed(&Player, &TTransport::VideoClosed);
    QSignalSpy plugin(&Player, &TTransport::PluginWanted);
    // Stopping closes the video, emits VideoClosed once, and emits PluginWanted with true.
    Player.StopItem();
    EXPECT_FALSE(Player.DsPackOn());
    EXPECT_FALSE(Video.IsOpen());
    EXPECT_FALSE(Player.IsActive());
    EXPECT_EQ(closed.count(), 1);
    ASSERT_EQ(plugin.count(), 1);
    EXPECT_TRUE(plugin.last().at(0).toBool());
    EXPECT_TRUE(Messages.isEmpty());
}

// With the converter's mode, the transport returns no stream for the .mkv and does not open, close
// or replace the playing video. A duration near 2000 ms shows the 2 s first clip is still loaded.
TEST_F(TransportVideoTest, ConverterModeSkipsTheVideoStepAndLeavesThePlayingVideoAlone) {
    Player.PlayItem();
    ASSERT_TRUE(Player.DsPackOn());
    QSignalSpy opened(&Player, &TTransport::VideoOpened);
    QSignalSpy closed(&Player, &TTransport::VideoClosed);
    EXPECT_EQ(Player.CreateStream(Second, DecodeForConverter), 0u);
    EXPECT_TRUE(Player.DsPackOn());
    EXPECT_TRUE(Video.IsOpen());
    EXPECT_EQ(opened.count(), 0);
    EXPECT_EQ(closed.count(), 0);
    EXPECT_NEAR(double(Video.DurationMs()), 2000, 100); // still the first clip
    EXPECT_TRUE(Messages.isEmpty());
}

// An .ifo with no DVD volume gives one user message and the marquee error. A corrupt .avi fails
// with the marquee error alone, so Messages stays at the single earlier message.
TEST_F(TransportVideoTest, BrokenFilesGiveTheDesignedMessagesAndLeaveNothingOpen) {
    QSignalSpy marquee(&Player, &TTransport::MarqueeMessage);
    // A lone .ifo has no DVD volume: the message, then the marquee's error.
    QFile ifo(Dir.filePath("VTS_01_0.IFO"));
    ASSERT_TRUE(ifo.open(QIODevice::WriteOnly));
    ifo.write("DVDVIDEO-VTS");
    ifo.close();
    TPlaylistItem dvd = Entry(ifo.fileName());
    Player.RenderMyItem(&dvd);
    EXPECT_FALSE(Player.DsPackOn());
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_EQ(Messages[0], "No DVD volume is specified or isn't found.");
    EXPECT_EQ(marquee.last().at(0).toString(), "Error loading file");

    // A corrupt ordinary video fails quietly, marquee only.
    QFile bad(Dir.filePath("bad.avi"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray(50000, 'x'));
    bad.close();
    TPlaylistItem broken = Entry(bad.fileName());
    Player.RenderMyItem(&broken);
    EXPECT_FALSE(Player.DsPackOn());
    EXPECT_FALSE(Video.IsOpen());
    EXPECT_EQ(Messages.size(), 1);
    EXPECT_EQ(marquee.last().at(0).toString(), "Error loading file");
}
