// The transport without any window: the engine's null device, a list behind the transport's
// playlist port, and the signals, codes and messages it gives.
#include "AddonLoader.h"
#include "AudioFixtures.h"
#include "CommonProc.h"
#include "Engine.h"
#include "IniFile.h"
#include "Transport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include "WaitUntil.h"
#include <gtest/gtest.h>

namespace {
bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    return WaitUntil(done, std::chrono::milliseconds(timeoutMs));
}

// A list of entries as the transport sees a playlist.
class TFakeList : public TTransportPlaylist {
public:
    std::vector<TPlaylistItem> Entries;
    int Selected = -1;
    int Current = -1;
    bool RepeatMark = false, ShuffleMark = false;

    int Count() const override { return int(Entries.size()); }
    int SelectedIndex() const override { return Selected; }
    void Select(int index) override {
        if (index >= 0 && index < Count()) Selected = index;
    }
    void Deselect(int index) override {
        if (index == Selected) Selected = -1;
    }
    int Plindex() const override { return Current; }
    void SetPlindex(int index) override { Current = index; }
    pPlaylistItem Item(int index) override {
        return index >= 0 && index < Count() ? &Entries[size_t(index)] : nullptr;
    }
    int RandomUnplayed() override {
        for (int i = 0; i < Count(); ++i)
            if (!Entries[size_t(i)].fShufflePlayed) return i;
        return 0;
    }
    QString ExtractZipTempFile(pPlaylistItem) override { return {}; }
    void ReadTagsNow(pPlaylistItem entry) override { entry->fHaveTag = true; }
    void Repaint() override {}
    void ShowRepeat(bool on) override { RepeatMark = on; }
    void ShowShuffle(bool on) override { ShuffleMark = on; }
};

class TransportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "transport_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        dir_ = new QTemporaryDir;
        qputenv("ORVESSA_HOME", dir_->path().toUtf8());
        InitCommon();
        LoadAddons();
        ASSERT_TRUE(InitEngineForMain(0, 44100).isEmpty()); // the null device
    }
    static void TearDownTestSuite() {
        OrvFree();
        UnloadAddons();
        qunsetenv("ORVESSA_HOME");
        delete dir_;
    }
    void SetUp() override {
        transport_ = std::make_unique<TTransport>([this](const QString& t) { messages_ << t; });
        transport_->SetPlaylist(&list_);
        QObject::connect(transport_.get(), &TTransport::MediaCode,
                         [this](const QString& c) { codes_ << c; });
        QObject::connect(transport_.get(), &TTransport::MarqueeMessage,
                         [this](const QString& t) { marquee_ = t; });
    }
    void TearDown() override { transport_.reset(); }

    static QString fixture(const char* name, double seconds) {
        const QString path = dir_->filePath(name);
        if (!QFile::exists(path)) {
            EXPECT_TRUE(MakeSine(path.toStdString(), 1000, seconds));
        }
        return path;
    }
    static TPlaylistItem entry(const QString& file, int seconds, const QString& title = "Title") {
        TPlaylistItem e;
        e.fFilename = file;
        e.fExtension = LowerExt(file);
        e.fArtist = "Artist";
        e.fTitle = title;
        e.fSongLenght = seconds;
        e.fHaveTag = true;
        return e;
    }
    float channelVolume() const {
        float v = -1;
        OrvChannelGetAttribute(transport_->Channel(), ORV_ATTRIB_VOLUME, &v);
        return v;
    }

    static QTemporaryDir* dir_;
    TFakeList list_;
    std::unique_ptr<TTransport> transport_;
    QStringList codes_, messages_;
    QString marquee_;
};
QTemporaryDir* TransportTest::dir_ = nullptr;
} // namespace

TEST_F(TransportTest, AnEntryStartsPausesResumesAndStopsWithItsSignals) {
    TPlaylistItem e = entry(fixture("sine.wav", 3), 3);
    e.fHaveTag = false; // read just before the file opens
    const TPlaylistItem* started = nullptr;
    QString format;
    bool rangeEnabled = false;
    int64_t rangeMax = -1;
    int paused = 0, resumed = 0, stopped = 0;
    QObject::connect(transport_.get(), &TTransport::Started,
                     [&](const TPlaylistItem* s) { started = s; });
    QObject::connect(transport_.get(), &TTransport::FormatText,
                     [&](const QString& t) { format = t; });
    QObject::connect(transport_.get(), &TTransport::PositionRange, [&](bool on, int64_t max) {
        rangeEnabled = on;
        rangeMax = max;
    });
    QObject::connect(transport_.get(), &TTransport::Paused, [&] { ++paused; });
    QObject::connect(transport_.get(), &TTransport::Resumed, [&] { ++resumed; });
    QObject::connect(transport_.get(), &TTransport::Stopped, [&] { ++stopped; });

    transport_->RenderMyItem(&e);
    ASSERT_NE(transport_->Channel(), 0u);
    EXPECT_EQ(transport_->Current(), &e);
    EXPECT_EQ(started, &e);
    EXPECT_TRUE(e.fHaveTag);
    EXPECT_TRUE(e.fShufflePlayed);
    EXPECT_EQ(format, "Stereo @ 44.1KHz");
    EXPECT_EQ(marquee_, "Artist - Title [ 00:00:03 ]");
    EXPECT_TRUE(rangeEnabled);
    EXPECT_GT(rangeMax, 0);
    ASSERT_TRUE(waitUntil([&] { return transport_->PositionMs() > 200; }, 3000));

    transport_->PauseItem();
    EXPECT_TRUE(transport_->IsPaused());
    transport_->PauseItem(); // pausing a paused entry resumes it
    EXPECT_FALSE(transport_->IsPaused());
    EXPECT_TRUE(transport_->IsActive());
    transport_->StopItem();
    EXPECT_EQ(transport_->Channel(), 0u);
    EXPECT_FALSE(transport_->IsActive());
    EXPECT_FALSE(rangeEnabled);
    EXPECT_TRUE(marquee_.startsWith("--- Orvessa Player"));
    EXPECT_EQ(std::make_tuple(paused, resumed, stopped), std::make_tuple(1, 1, 1));
    EXPECT_EQ(codes_, (QStringList{"102", "101", "105"}));
    EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(TransportTest, TheEndOfATrackMovesOnByTheModes) {
    // Three short entries, the middle one playing; what plays after its end.
    struct TCase {
        bool repeat, shuffle, reverse;
        int next;
        const char* what;
    } cases[] = {
        {false, false, false, 2, "plain: the next row"},
        {false, false, true, 0, "reverse: the row before"},
        {false, true, false, 0, "shuffle: an entry not played yet"},
        {true, true, true, 1, "repeat wins over the others"},
    };
    const QString file = fixture("short.wav", 0.4);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        list_.Entries = {entry(file, 1, "a"), entry(file, 1, "b"), entry(file, 1, "c")};
        list_.Current = 1;
        transport_->RepeatIt(c.repeat);
        transport_->ShuffleIt(c.shuffle);
        transport_->ReverseIt(c.reverse);
        EXPECT_EQ(list_.RepeatMark, c.repeat);
        EXPECT_EQ(list_.ShuffleMark, c.shuffle);
        transport_->RenderMyItem(list_.Item(1));
        list_.Entries[2].fShufflePlayed = true; // only "a" is left for the shuffle
        const uint32_t channel = transport_->Channel();
        ASSERT_NE(channel, 0u);
        if (c.repeat) {
            // The same channel starts again: still playing well after the track's length.
            QThread::msleep(50);
            ASSERT_FALSE(waitUntil([&] { return transport_->Current() != list_.Item(1); }, 1200));
            EXPECT_EQ(transport_->Channel(), channel);
            EXPECT_TRUE(transport_->IsActive());
        } else {
            ASSERT_TRUE(waitUntil(
                [&] { return transport_->Current() == list_.Item(c.next); }, 3000));
        }
        EXPECT_EQ(list_.Current, c.next);
        transport_->StopItem();
    }
}

TEST_F(TransportTest, PlayNextAndPreviousWalkTheListAndWrap) {
    const QString file = fixture("sine.wav", 3);
    list_.Entries = {entry(file, 3, "a"), entry(file, 3, "b"), entry(file, 3, "c")};
    transport_->PlayItem(); // nothing selected: the first row
    EXPECT_EQ(list_.Current, 0);
    EXPECT_EQ(transport_->Current(), list_.Item(0));
    transport_->PlayPrev();
    EXPECT_EQ(list_.Current, 2);
    EXPECT_EQ(list_.Selected, 2);
    transport_->PlayNext();
    EXPECT_EQ(list_.Current, 0);
    EXPECT_EQ(transport_->Current(), list_.Item(0));
    EXPECT_EQ(codes_, (QStringList{"101", "106", "107"}));

    // An empty list: nothing happens, nothing is reported.
    list_.Entries.clear();
    codes_.clear();
    transport_->StopItem();
    codes_.clear();
    for (auto op : {&TTransport::PlayItem, &TTransport::PlayNext, &TTransport::PlayPrev})
        (transport_.get()->*op)();
    EXPECT_EQ(transport_->Channel(), 0u);
    EXPECT_TRUE(codes_.isEmpty());
}

TEST_F(TransportTest, RefusalsGoToTheMarqueeOrTheMessageFunction) {
    TPlaylistItem playing = entry(fixture("sine.wav", 3), 3);
    transport_->RenderMyItem(&playing);
    const uint32_t channel = transport_->Channel();

    // A missing file: the marquee says so and what played goes on.
    TPlaylistItem missing = entry(dir_->filePath("gone.mp3"), 0);
    transport_->RenderMyItem(&missing);
    EXPECT_EQ(marquee_, "File not found: " + dir_->filePath("gone.mp3"));
    EXPECT_EQ(transport_->Channel(), channel);
    EXPECT_EQ(transport_->Current(), &playing);

    // A file no decoder takes.
    const QString bad = dir_->filePath("bad.mp3");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4000, 'x'));
    f.close();
    TPlaylistItem broken = entry(bad, 0);
    transport_->RenderMyItem(&broken);
    EXPECT_EQ(marquee_, "Error loading file");
    EXPECT_EQ(transport_->Channel(), 0u);
    EXPECT_TRUE(messages_.isEmpty());

    // An address no server answers: the user is told through the message function.
    const QString url = "http://127.0.0.1:9/stream.mp3";
    TPlaylistItem stream = entry(url, 0);
    transport_->RenderMyItem(&stream);
    EXPECT_EQ(messages_, QStringList{"File not found on server: " + url});
    EXPECT_EQ(marquee_, "Error loading file");
    transport_->RenderMyItem(nullptr); // ignored
}

TEST_F(TransportTest, AReleasedEntryIsNoLongerCurrentAndStreamTitlesLeaveItAlone) {
    TPlaylistItem e = entry(fixture("sine.wav", 3), 3);
    TPlaylistItem other = entry(fixture("sine.wav", 3), 3);
    transport_->RenderMyItem(&e);
    transport_->ProcessStreamMetaOnUi(e.fFilename, {"New Artist", "New Song"});
    EXPECT_EQ(e.fArtist, "New Artist");
    EXPECT_EQ(e.fTitle, "New Song");
    transport_->ProcessStreamMetaOnUi(e.fFilename, {"", "Only Title"}); // keeps the artist
    EXPECT_EQ(e.fArtist, "New Artist");
    EXPECT_EQ(e.fTitle, "Only Title");

    transport_->EntryReleased(&other);
    EXPECT_EQ(transport_->Current(), &e);
    transport_->EntryReleased(&e);
    EXPECT_EQ(transport_->Current(), nullptr);
    // The title of the stream still playing reaches the marquee, not the freed record.
    transport_->ProcessStreamMetaOnUi(e.fFilename, {"Late", "Title"});
    EXPECT_EQ(e.fArtist, "New Artist");
    EXPECT_TRUE(marquee_.startsWith("Late - Title"));
}

TEST_F(TransportTest, VolumeMuteAndActionCodes) {
    TPlaylistItem e = entry(fixture("sine.wav", 3), 3);
    transport_->SetVolumeLevel(82);
    transport_->RenderMyItem(&e);
    EXPECT_NEAR(channelVolume(), 0.82, 0.001);
    QList<int> volumes;
    QList<bool> mutes;
    QObject::connect(transport_.get(), &TTransport::VolumeChanged, [&](int v) { volumes << v; });
    QObject::connect(transport_.get(), &TTransport::MuteChanged, [&](bool m) { mutes << m; });

    transport_->ProcessAction("10345");
    EXPECT_NEAR(channelVolume(), 0.45, 0.001);
    EXPECT_EQ(transport_->Volume(), 45);
    transport_->ProcessAction("104"); // mute toggles
    EXPECT_EQ(channelVolume(), 0);
    EXPECT_TRUE(transport_->IsMuted());
    transport_->ProcessAction("104");
    EXPECT_NEAR(channelVolume(), 0.45, 0.001);
    transport_->ProcessAction("102");
    EXPECT_TRUE(transport_->IsPaused());
    transport_->ProcessAction("101"); // play while paused resumes
    EXPECT_FALSE(transport_->IsPaused());
    for (const char* ignored : {"12", "999", "abc", "", "108"})
        transport_->ProcessAction(ignored);
    transport_->ProcessAction("105");
    EXPECT_EQ(transport_->Channel(), 0u);
    EXPECT_EQ(volumes, QList<int>{45});
    EXPECT_EQ(mutes, (QList<bool>{true, false}));
    EXPECT_EQ(codes_, (QStringList{"10345", "104-1", "1040", "102", "101", "105"}));
}

TEST_F(TransportTest, TheFadeOutLowersTheVolumeAndSeekingBackRestoresIt) {
    TPlaylistItem e = entry(fixture("fade.wav", 2), 2);
    transport_->SetVolumeLevel(80);
    transport_->FadingTime = 1500;
    transport_->RenderMyItem(&e);
    ASSERT_NE(transport_->Channel(), 0u);
    ASSERT_TRUE(waitUntil([&] { return channelVolume() < 0.7f; }, 3000))
        << "the last 1.5 s fade from the bar's level";
    EXPECT_GE(channelVolume(), 0);
    transport_->BeginSeek();
    transport_->SeekTo(0);
    EXPECT_NEAR(channelVolume(), 0.8, 0.001);
    transport_->StopItem();

    // Muted, nothing fades: the volume stays at 0 to the end.
    transport_->SetMuted(true);
    transport_->RenderMyItem(&e);
    QThread::msleep(300);
    ASSERT_FALSE(waitUntil([&] { return channelVolume() != 0; }, 1200));
    transport_->SetMuted(false);
    transport_->FadingTime = 0;
}
