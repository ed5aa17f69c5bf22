// The transport without any window: the engine's null device, a list behind the transport's
// playlist port, and the signals, codes and messages it gives.
#include "AddonLoader.h"
#include "AudioFixtures.h"
#include "CommonProc.h"
#include "Engine.h"
#include "IniFile.h"
#include "Transport.h"

#include "ZipAndTemp.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cstring>
#include <functional>
#include "WaitUntil.h"
#include <gtest/gtest.h>
#include <zip.h>

namespace {
// Turns a millisecond count into the duration WaitUntil takes; true means done held before the
// time ran out.
bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    return WaitUntil(done, std::chrono::milliseconds(timeoutMs));
}

// A ZIP member of `size` zeros, fed to libzip a block at a time: a large member costs no
// memory to make and deflates to almost nothing.
struct TZeroSource {
    // size is the member length; pos counts the bytes already handed to libzip and is reset on
    // each open.
    zip_uint64_t size = 0, pos = 0;
};
// The libzip function-source callback, which answers each command libzip sends for this member.
zip_int64_t zeroSource(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* z = static_cast<TZeroSource*>(user);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        z->pos = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        // A read gives at most len bytes and never more than remain, so a read at the end returns
        // 0, which ends the member.
        const zip_uint64_t n = std::min(len, z->size - z->pos);
        std::memset(data, 0, n);
        z->pos += n;
        return zip_int64_t(n);
    }
    // Stat reports only the size, so libzip knows the member length before reading it.
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = z->size;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    // The error query gets two zero ints, the libzip code and the system code.
    case ZIP_SOURCE_ERROR:
        std::memset(data, 0, 2 * sizeof(int));
        return 2 * sizeof(int);
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
        return 0;
    // Lists the handled commands so libzip sends only those; anything else still returns -1.
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              -1);
    default:
        return -1;
    }
}

// An archive holding `member`: `size` zeros, or the bytes of `file` when given.
bool makeArchive(const QString& path, const char* member, zip_uint64_t size,
                 const QString& file = QString()) {
    // Create together with truncate starts an empty archive even if the path already holds one.
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) return false;
    TZeroSource zeros{size, 0};
    // zeros lives on this stack frame, which is enough because zip_close, where libzip reads the
    // source, runs before the function returns.
    zip_source_t* s = file.isEmpty() ? zip_source_function(z, zeroSource, &zeros)
                                     : zip_source_file(z, QFile::encodeName(file).constData(), 0, 0);
    const zip_int64_t index = s ? zip_file_add(z, member, s, ZIP_FL_OVERWRITE) : -1;
    // If the member cannot be added, the source is still owned here, so it is freed and the
    // archive is discarded unwritten.
    if (index < 0) {
        zip_source_free(s);
        zip_discard(z);
        return false;
    }
    // Deflate level 1 keeps writing a large zero member fast.
    zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
    // Nothing reaches the disk until zip_close, so its result decides the whole call.
    return zip_close(z) == 0;
}

// A list of entries as the transport sees a playlist.
class TFakeList : public TTransportPlaylist {
public:
    std::vector<TPlaylistItem> Entries;
    // Selected and Current are -1 when there is none.
    int Selected = -1;
    int Current = -1;
    bool RepeatMark = false, ShuffleMark = false;

    int Count() const override { return int(Entries.size()); }
    int SelectedIndex() const override { return Selected; }
    // Out-of-range indices are ignored; Deselect clears only the entry that is currently selected.
    void Select(int index) override {
        if (index >= 0 && index < Count()) Selected = index;
    }
    void Deselect(int index) override {
        if (index == Selected) Selected = -1;
    }
    int Plindex() const override { return Current; }
    void SetPlindex(int index) override { Current = index; }
    // The pointer points into Entries, so it is valid only until Entries is reassigned or grows.
    pPlaylistItem Item(int index) override {
        return index >= 0 && index < Count() ? &Entries[size_t(index)] : nullptr;
    }
    // Returns the first unplayed entry rather than a random one, so the shuffle tests are
    // predictable; when every entry has been played it returns 0.
    int RandomUnplayed() override {
        for (int i = 0; i < Count(); ++i)
            if (!Entries[size_t(i)].fShufflePlayed) return i;
        return 0;
    }
    // Marks the entry tagged and records the path the tags were read from, so tests can see which
    // file was used.
    void ReadTagsNow(pPlaylistItem entry, const QString& copy) override {
        entry->fHaveTag = true;
        TagCopies << copy;
    }
    QStringList TagCopies;
    void Repaint() override {}
    void ShowRepeat(bool on) override { RepeatMark = on; }
    void ShowShuffle(bool on) override { ShuffleMark = on; }
};

class TransportTest : public ::testing::Test {
protected:
    // One application and one engine serve the whole suite. The home variable points into the
    // temporary directory before InitCommon runs.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "transport_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        dir_ = new QTemporaryDir;
        qputenv("ORVESSA_HOME", dir_->path().toUtf8());
        InitCommon();
        LoadAddons();
        // Device 0 at 44100 Hz; an empty string back means no error.
        ASSERT_TRUE(InitEngineForMain(0, 44100).isEmpty()); // the null device
    }
    // Frees the engine and add-ons, then removes the directory the home variable pointed at.
    static void TearDownTestSuite() {
        OrvFree();
        UnloadAddons();
        qunsetenv("ORVESSA_HOME");
        delete dir_;
    }
    void SetUp() override {
        // Each test gets a new transport bound to the fake list. The message function's texts, the
        // media codes and the last marquee text are collected in members.
        transport_ = std::make_unique<TTransport>([this](const QString& t) { messages_ << t; });
        transport_->SetPlaylist(&list_);
        QObject::connect(transport_.get(), &TTransport::MediaCode,
                         [this](const QString& c) { codes_ << c; });
        QObject::connect(transport_.get(), &TTransport::MarqueeMessage,
                         [this](const QString& t) { marquee_ = t; });
    }
    // Ends the transport while the fake list it points at still exists.
    void TearDown() override { transport_.reset(); }

    // A sine file is made only once per name; later calls reuse it, so the first length asked for
    // a name wins.
    static QString fixture(const char* name, double seconds) {
        const QString path = dir_->filePath(name);
        if (!QFile::exists(path)) {
            EXPECT_TRUE(MakeSine(path.toStdString(), 1000, seconds));
        }
        return path;
    }
    // The entry is already tagged with a known length, so tags are read only when a test clears
    // fHaveTag.
    static TPlaylistItem entry(const QString& file, int seconds, const QString& title = "Title") {
        TPlaylistItem e;
        e.SetFilename(file);
        e.SetExtension(LowerExt(file));
        e.SetArtist("Artist");
        e.SetTitle(title);
        e.fSongLenght = seconds;
        e.fHaveTag = true;
        return e;
    }
    float channelVolume() const {
        // v starts at -1, so a read that leaves it untouched shows up as -1.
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

    // For a plain file, the channel, the Started signal and the texts below are all in place by
    // the time the call returns.
    transport_->RenderMyItem(&e);
    ASSERT_NE(transport_->Channel(), 0u);
    EXPECT_EQ(transport_->Current(), &e);
    EXPECT_EQ(started, &e);
    EXPECT_TRUE(e.fHaveTag);
    // Playing an entry marks it as played for the shuffle.
    EXPECT_TRUE(e.fShufflePlayed);
    EXPECT_EQ(format, "Stereo @ 44.1KHz");
    EXPECT_EQ(marquee_, "Artist - Title [ 00:00:03 ]");
    EXPECT_TRUE(rangeEnabled);
    EXPECT_GT(rangeMax, 0);
    // Waits until playback has really advanced before pausing.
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
    // The codes are in emitted order: pause, resume through play, stop.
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
        // The list is rebuilt in every case, so shuffle marks from earlier cases are gone.
        list_.Entries = {entry(file, 1, "a"), entry(file, 1, "b"), entry(file, 1, "c")};
        // Current is the middle row, so moving on counts from there.
        list_.Current = 1;
        transport_->RepeatIt(c.repeat);
        transport_->ShuffleIt(c.shuffle);
        transport_->ReverseIt(c.reverse);
        EXPECT_EQ(list_.RepeatMark, c.repeat);
        EXPECT_EQ(list_.ShuffleMark, c.shuffle);
        transport_->RenderMyItem(list_.Item(1));
        // "b" marked itself when it started; marking "c" as well leaves only "a", which
        // RandomUnplayed returns as 0.
        list_.Entries[2].fShufflePlayed = true; // only "a" is left for the shuffle
        const uint32_t channel = transport_->Channel();
        ASSERT_NE(channel, 0u);
        if (c.repeat) {
            // The same channel starts again: still playing well after the track's length.
            QThread::msleep(50);
            // Expects the wait to time out: a change of Current within 1.2 s of a 0.4 s track
            // would mean repeat did not hold.
            ASSERT_FALSE(waitUntil([&] { return transport_->Current() != list_.Item(1); }, 1200));
            EXPECT_EQ(transport_->Channel(), channel);
            EXPECT_TRUE(transport_->IsActive());
        } else {
            ASSERT_TRUE(waitUntil(
                [&] { return transport_->Current() == list_.Item(c.next); }, 3000));
        }
        // list_.Current follows the transport's SetPlindex calls.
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
    // From row 0, PlayPrev wraps to the last row and also selects it.
    transport_->PlayPrev();
    EXPECT_EQ(list_.Current, 2);
    EXPECT_EQ(list_.Selected, 2);
    transport_->PlayNext();
    EXPECT_EQ(list_.Current, 0);
    EXPECT_EQ(transport_->Current(), list_.Item(0));
    // Play, previous and next give 101, 106 and 107.
    EXPECT_EQ(codes_, (QStringList{"101", "106", "107"}));

    // An empty list: nothing happens, nothing is reported.
    list_.Entries.clear();
    codes_.clear();
    transport_->StopItem();
    // StopItem reports its own code, which is dropped before the empty-list calls.
    codes_.clear();
    // Calls each of the three members through a pointer to member function.
    for (auto op : {&TTransport::PlayItem, &TTransport::PlayNext, &TTransport::PlayPrev})
        (transport_.get()->*op)();
    EXPECT_EQ(transport_->Channel(), 0u);
    EXPECT_TRUE(codes_.isEmpty());
}

TEST_F(TransportTest, RefusalsGoToTheMarqueeOrTheMessageFunction) {
    TPlaylistItem playing = entry(fixture("sine.wav", 3), 3);
    int stopped = 0;
    QObject::connect(transport_.get(), &TTransport::Stopped, [&] { ++stopped; });
    transport_->RenderMyItem(&playing);
    const uint32_t channel = transport_->Channel();

    // A missing file: the marquee says so and what played goes on.
    TPlaylistItem missing = entry(dir_->filePath("gone.mp3"), 0);
    // A missing file is detected before anything stops, so the channel and the current entry
    // remain unchanged.
    transport_->RenderMyItem(&missing);
    EXPECT_EQ(marquee_, "File not found: " + dir_->filePath("gone.mp3"));
    EXPECT_EQ(transport_->Channel(), channel);
    EXPECT_EQ(transport_->Current(), &playing);
    EXPECT_EQ(stopped, 0);

    // A file no decoder takes: what played is gone, so listeners (the desktop's media
    // controls among them) learn that nothing plays.
    const QString bad = dir_->filePath("bad.mp3");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4000, 'x'));
    f.close();
    TPlaylistItem broken = entry(bad, 0);
    // A file no decoder takes ends the old playback: the channel is 0 and Stopped fires once.
    transport_->RenderMyItem(&broken);
    EXPECT_EQ(marquee_, "Error loading file");
    EXPECT_EQ(transport_->Channel(), 0u);
    EXPECT_EQ(stopped, 1);
    EXPECT_TRUE(messages_.isEmpty());

    // An address no server answers: the user is told through the message function.
    const QString url = "http://127.0.0.1:9/stream.mp3";
    TPlaylistItem stream = entry(url, 0);
    // A stream that cannot be reached is reported through both the message function and the
    // marquee.
    transport_->RenderMyItem(&stream);
    EXPECT_EQ(messages_, QStringList{"File not found on server: " + url});
    EXPECT_EQ(marquee_, "Error loading file");
    // A null entry changes nothing.
    transport_->RenderMyItem(nullptr); // ignored
}

TEST_F(TransportTest, AReleasedEntryIsNoLongerCurrentAndStreamTitlesLeaveItAlone) {
    TPlaylistItem e = entry(fixture("sine.wav", 3), 3);
    TPlaylistItem other = entry(fixture("sine.wav", 3), 3);
    transport_->RenderMyItem(&e);
    // Titles for the file that is playing are written into its entry.
    transport_->ProcessStreamMetaOnUi(e.Filename(), {"New Artist", "New Song"});
    EXPECT_EQ(e.Artist(), "New Artist");
    EXPECT_EQ(e.Title(), "New Song");
    transport_->ProcessStreamMetaOnUi(e.Filename(), {"", "Only Title"}); // keeps the artist
    EXPECT_EQ(e.Artist(), "New Artist");
    EXPECT_EQ(e.Title(), "Only Title");

    // Releasing an entry that is not current leaves the current entry in place.
    transport_->EntryReleased(&other);
    EXPECT_EQ(transport_->Current(), &e);
    transport_->EntryReleased(&e);
    EXPECT_EQ(transport_->Current(), nullptr);
    // The title of the stream still playing reaches the marquee, not the freed record.
    transport_->ProcessStreamMetaOnUi(e.Filename(), {"Late", "Title"});
    // After release, the record keeps the artist it had.
    EXPECT_EQ(e.Artist(), "New Artist");
    EXPECT_TRUE(marquee_.startsWith("Late - Title"));
}

TEST_F(TransportTest, VolumeMuteAndActionCodes) {
    TPlaylistItem e = entry(fixture("sine.wav", 3), 3);
    transport_->SetVolumeLevel(82);
    // A level set before playing reaches the new channel as 0.82.
    transport_->RenderMyItem(&e);
    EXPECT_NEAR(channelVolume(), 0.82, 0.001);
    QList<int> volumes;
    QList<bool> mutes;
    QObject::connect(transport_.get(), &TTransport::VolumeChanged, [&](int v) { volumes << v; });
    QObject::connect(transport_.get(), &TTransport::MuteChanged, [&](bool m) { mutes << m; });

    // Code 103 followed by 45 sets the volume; VolumeChanged fires only this once in the test.
    transport_->ProcessAction("10345");
    EXPECT_NEAR(channelVolume(), 0.45, 0.001);
    EXPECT_EQ(transport_->Volume(), 45);
    // Muting sets the channel to 0 and reports "104-1"; unmuting reports "1040" and restores 0.45.
    transport_->ProcessAction("104"); // mute toggles
    EXPECT_EQ(channelVolume(), 0);
    EXPECT_TRUE(transport_->IsMuted());
    transport_->ProcessAction("104");
    EXPECT_NEAR(channelVolume(), 0.45, 0.001);
    transport_->ProcessAction("102");
    EXPECT_TRUE(transport_->IsPaused());
    transport_->ProcessAction("101"); // play while paused resumes
    EXPECT_FALSE(transport_->IsPaused());
    // These codes give no code back and no signal; 108 is among them.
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
    // A 1500 ms fade on a 2 s track starts about 0.5 s in.
    transport_->FadingTime = 1500;
    transport_->RenderMyItem(&e);
    ASSERT_NE(transport_->Channel(), 0u);
    // 0.7 is below the 0.8 level, so reaching it shows the fade is lowering the volume.
    ASSERT_TRUE(waitUntil([&] { return channelVolume() < 0.7f; }, 3000))
        << "the last 1.5 s fade from the bar's level";
    EXPECT_GE(channelVolume(), 0);
    transport_->BeginSeek();
    transport_->SeekTo(0);
    // Back at the start the fade zone is left and the level returns to 0.8 at once.
    EXPECT_NEAR(channelVolume(), 0.8, 0.001);
    transport_->StopItem();

    // Muted, nothing fades: the volume stays at 0 to the end.
    transport_->SetMuted(true);
    transport_->RenderMyItem(&e);
    QThread::msleep(300);
    // Together with the 300 ms sleep, this watches for about 1.5 s, which is past the 2 s track's
    // fade zone.
    ASSERT_FALSE(waitUntil([&] { return channelVolume() != 0; }, 1200));
    transport_->SetMuted(false);
    transport_->FadingTime = 0;
}

namespace {
// The files in Temp/, the hidden partial copies included.
QStringList tempFiles() {
    // Hidden files are included because partial copies begin with a dot.
    return QDir(TempFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// The filename is the archive path joined to the member path. The entry is untagged, so its tags
// are read from the extracted copy.
TPlaylistItem zipEntry(const QString& archive, const QString& member) {
    TPlaylistItem e;
    e.SetFilename(archive + "/" + member);
    e.SetExtension(LowerExt(member));
    e.fIsZip = true;
    e.fHaveTag = false;
    return e;
}
} // namespace

TEST_F(TransportTest, AnArchiveMemberIsExtractedOffTheCallerAndPlaysWhenComplete) {
    const QString archive = dir_->filePath("small.zip");
    // The size is ignored because a file supplies the member.
    ASSERT_TRUE(makeArchive(archive, "cd1/tune.wav", 0, fixture("sine.wav", 3)));
    list_.Entries = {zipEntry(archive, "cd1/tune.wav")};
    int started = 0;
    QObject::connect(transport_.get(), &TTransport::Started,
                     [&](const TPlaylistItem* e) { started += e == list_.Item(0); });

    // Returns before the extraction finishes.
    transport_->RenderMyItem(list_.Item(0));
    // Nothing opened yet: the call came back while the copy is made.
    EXPECT_EQ(transport_->Channel(), 0u);
    EXPECT_TRUE(transport_->IsExtracting());
    EXPECT_EQ(marquee_, "Extracting tune.wav...");
    // Playback starts only once the copy is complete.
    ASSERT_TRUE(waitUntil([&] { return transport_->Channel() != 0; }, 5000));
    EXPECT_FALSE(transport_->IsExtracting());
    EXPECT_EQ(started, 1);
    EXPECT_EQ(transport_->Current(), list_.Item(0));
    EXPECT_TRUE(transport_->IsActive());
    // Its tags came from the copy, not from a second extraction.
    EXPECT_EQ(list_.TagCopies, QStringList{TempFolder() + "tune.wav"});
    EXPECT_TRUE(QFile::exists(TempFolder() + "tune.wav"));
    transport_->StopItem();

    // A member over the limit is refused without a copy, and says so in the marquee.
    ConfigIni().WriteInteger("Options", "ZipMemberLimitMB", 1);
    const QString big = dir_->filePath("over.zip");
    ASSERT_TRUE(makeArchive(big, "over.wav", 3 << 20));
    list_.Entries.push_back(zipEntry(big, "over.wav"));
    transport_->RenderMyItem(list_.Item(1));
    ASSERT_TRUE(waitUntil([&] { return !transport_->IsExtracting(); }, 5000));
    EXPECT_EQ(marquee_, "Error loading file");
    EXPECT_EQ(transport_->Channel(), 0u);
    // No partial copy of the refused member is left behind.
    EXPECT_EQ(tempFiles(), QStringList{"tune.wav"}); // only the copy that played
    // The key is removed so later tests get the default limit.
    ConfigIni().DeleteKey("Options", "ZipMemberLimitMB");
}

TEST_F(TransportTest, AnExtractionNoLongerWantedStopsLeavesNoCopyAndNeverPlays) {
    // Large enough that the copy is caught half-way on any disk.
    const QString archive = dir_->filePath("large.zip");
    // 768 << 20 bytes of zeros, cheap to build through the zero source.
    ASSERT_TRUE(makeArchive(archive, "large.wav", 768ull << 20));
    const QString other = fixture("sine.wav", 3);
    struct TCase {
        const char* name;
        std::function<void(TTransport&, TFakeList&)> leave;
        int current; // the entry current afterwards; -1 none
    };
    // Each case abandons the extraction a different way. Stop leaves row 0 current but not
    // playing; next and previous both reach row 1 because a two-row list wraps; removing the entry
    // leaves none current.
    const TCase cases[] = {
        {"stop", [](TTransport& t, TFakeList&) { t.StopItem(); }, 0},
        {"next", [](TTransport& t, TFakeList&) { t.PlayNext(); }, 1},
        {"previous", [](TTransport& t, TFakeList&) { t.PlayPrev(); }, 1},
        {"another entry", [](TTransport& t, TFakeList& l) { t.PlayEntry(l.Item(1)); }, 1},
        {"the entry removed", [](TTransport& t, TFakeList& l) { t.EntryReleased(l.Item(0)); },
         -1},
        {"closing", [](TTransport& t, TFakeList&) { t.Release(); }, 0},
    };
    // Temp is emptied so the partial-copy check sees only this extraction.
    CleanTempFolder();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        list_.Entries = {zipEntry(archive, "large.wav"), entry(other, 3, "other")};
        list_.Current = 0;
        int zipStarts = 0;
        const auto connection = QObject::connect(
            transport_.get(), &TTransport::Started,
            [&](const TPlaylistItem* e) { zipStarts += e == list_.Item(0); });
        transport_->RenderMyItem(list_.Item(0));
        ASSERT_TRUE(transport_->IsExtracting());
        // The partial copy is growing: the worker is in the middle of it.
        ASSERT_TRUE(waitUntil(
            [] {
                const QStringList f = tempFiles();
                return f.size() == 1 && f[0].startsWith(".large.wav.") &&
                       QFileInfo(TempFolder() + f[0]).size() > (1 << 20);
            },
            5000))
            << tempFiles().join(", ").toStdString();
        c.leave(*transport_, list_);
        EXPECT_FALSE(transport_->IsExtracting());
        // Abandoning the extraction also removes its partial copy.
        ASSERT_TRUE(waitUntil([] { return tempFiles().isEmpty(); }, 5000))
            << tempFiles().join(", ").toStdString();
        // The stopped worker's last word has come in, and started nothing.
        waitUntil([] { return false; }, 300);
        EXPECT_EQ(zipStarts, 0);
        EXPECT_EQ(transport_->Current(), c.current < 0 ? nullptr : list_.Item(c.current));
        // When another entry took over, it must be playing.
        if (c.current == 1) {
            EXPECT_NE(transport_->Channel(), 0u);
        }
        // The lambda captures this iteration's zipStarts, so it must not outlive the iteration.
        QObject::disconnect(connection);
        transport_->StopItem();
    }
}
