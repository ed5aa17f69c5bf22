#include "DisplayTag.h"
#include "EntryNames.h"
#include "ModelFixture.h"
#include "PlaylistModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include "ShuffleList.h"
#include "WaitUntil.h"

namespace {

// A reader that records the paths it was given and answers from a table by file name.
struct TFakeReader {
    QMutex Lock;
    QStringList Paths;
    std::map<QString, TTagReadResult> Answers;
    QSemaphore* Gate = nullptr; // when set, each read waits for one release

    TTagReaderFunc Func() {
        return [this](const QString& path) -> std::optional<TTagReadResult> {
            if (Gate) Gate->acquire();
            QMutexLocker l(&Lock);
            Paths << path;
            const QString name = PathFileName(path);
            if (name.startsWith("fail")) return std::nullopt;
            auto it = Answers.find(name);
            return it != Answers.end() ? it->second
                                       : TTagReadResult{42.5, {}, {}, {}, {}, {}, {}, {}};
        };
    }
    QStringList Names() {
        QMutexLocker l(&Lock);
        QStringList out;
        for (const QString& p : Paths)
            out << PathFileName(p);
        return out;
    }
};

class DisplayTagTest : public TFilesFixture {
protected:
    TPlaylistModel Model;
    TFakeReader Reader;
    TListGeometry View{0, 3};
    std::unique_ptr<TDisplayTag> Tags;

    void SetUp() override {
        Tags =
            std::make_unique<TDisplayTag>(&Model, Path(""), Reader.Func(), [this] { return View; });
    }
    void TearDown() override { Tags.reset(); }

    void AddFiles(int count) {
        for (int i = 0; i < count; ++i)
            Model.AddItemToListBox(
                MakeEntry("", "", File(QString("%1.mp3").arg(i, 2, 10, QChar('0')))));
    }
    // Asks for a pass as drawing the top row would and waits until it has ended.
    void Pass() {
        QSignalSpy done(Tags.get(), &TDisplayTag::RepaintRequested);
        ASSERT_TRUE(Tags->RowDrawn(View.TopRow, View.TopRow, View.TopRow + View.VisibleRows - 1));
        ASSERT_TRUE(done.wait(5000));
    }
    static void Spin(int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
};

} // namespace

TEST_F(DisplayTagTest, ReadsTheRowsInViewAndTwoMore) {
    AddFiles(12);
    View = {2, 3};
    Pass();
    EXPECT_EQ(Reader.Names(),
              (QStringList{"02.mp3", "03.mp3", "04.mp3", "05.mp3", "06.mp3", "07.mp3"}));
    for (int row = 0; row < 12; ++row)
        EXPECT_EQ(Model.ReturnPlItem(row)->fHaveTag, row >= 2 && row <= 7) << row;
    // Read rows are not read again; an already complete view asks for nothing.
    EXPECT_FALSE(Tags->RowDrawn(2, 2, 4));
    View = {9, 10}; // the last rows: the pass stops at the end of the list
    Pass();
    EXPECT_EQ(Reader.Names().mid(6), (QStringList{"09.mp3", "10.mp3", "11.mp3"}));
}

TEST_F(DisplayTagTest, OnlyUnreadTopOrLastRowsAskForAPass) {
    AddFiles(6);
    EXPECT_FALSE(Tags->RowDrawn(1, 0, 2)) << "a middle row only wakes";
    EXPECT_TRUE(Tags->RowDrawn(2, 0, 2));
    Model.StartLockedUpdate();
    EXPECT_FALSE(Tags->RowDrawn(0, 0, 2)) << "nothing during a locked update";
    EXPECT_TRUE(Tags->Paused());
    Spin(120);
    EXPECT_TRUE(Reader.Names().isEmpty()) << "the pending request waits";
    QSignalSpy done(Tags.get(), &TDisplayTag::RepaintRequested);
    Model.EndLockedUpdate(false);
    ASSERT_TRUE(done.wait(5000)) << "and runs once the update is over";
    EXPECT_EQ(Reader.Names().size(), 6);
}

TEST_F(DisplayTagTest, EntryRulesForFilesModulesUrlsAndMissingFiles) {
    Reader.Answers["Tagged.mp3"] = {200.5, "TA", "TT", "Al", "Ge", "1999", "3", {}};
    Reader.Answers["Mod - Name.xm"] = {61.4, {}, {}, {}, {}, {}, {}, "Space Debris"};
    Reader.Answers["Noname - Mod.it"] = {10, {}, {}, {}, {}, {}, {}, {}};
    Model.AddItemToListBox(MakeEntry("x", "y", File("Artist - Song.mp3")));
    Model.AddItemToListBox(MakeEntry("", "", File("Tagged.mp3")));
    Model.AddItemToListBox(MakeEntry("", "", File("Mod - Name.xm")));
    Model.AddItemToListBox(MakeEntry("", "", File("Noname - Mod.it")));
    Model.AddItemToListBox(MakeEntry("", "", "http://radio.example/live/stream.ogg"));
    Model.AddItemToListBox(MakeEntry("Station", "", "https://radio.example/x.mp3"));
    Model.AddItemToListBox(MakeEntry("", "", Path("gone.mp3")));
    Model.AddItemToListBox(MakeEntry("", "", File("fail.mp3")));
    View = {0, 8};
    Pass();
    struct Want {
        const char *artist, *title;
        int length;
        bool read;
    } want[] = {
        {"Artist ", " Song", 42, true}, // untrimmed; 42.5 rounds to the even 42
        {"TA", "TT", 200, true},        // 200.5 -> 200
        {"Mod ", "Space Debris", 61, true},
        {"Noname ", " Mod", 10, true}, // no module name: the file name's title
        {"Unknown Artist", "stream", 0, true},
        {"Station", "x", 0, true},
        {"", "", 0, false}, // gone and not a URL: stays unread
        {"", "", 0, false}, // the reader failed: tried again later
    };
    for (size_t i = 0; i < std::size(want); ++i) {
        const TPlaylistItem& e = *Model.ReturnPlItem(int(i));
        EXPECT_EQ(e.Artist(), want[i].artist) << i;
        EXPECT_EQ(e.Title(), want[i].title) << i;
        EXPECT_EQ(e.fSongLenght, want[i].length) << i;
        EXPECT_EQ(e.fHaveTag, want[i].read) << i;
    }
    const TPlaylistItem& tagged = *Model.ReturnPlItem(1);
    EXPECT_EQ(tagged.Album() + tagged.Genre() + tagged.Year() + tagged.Track(), "AlGe19993");
    EXPECT_EQ(Model.PlaylistTotalSeconds(), 42 + 200 + 61 + 10);
    EXPECT_FALSE(Reader.Names().contains("gone.mp3")) << "no reader call for a missing file";
}

TEST_F(DisplayTagTest, LengthsAddToTheTotalOnlyWhenTheyWereZero) {
    TPlaylistItem known = MakeEntry("", "", File("known.mp3"), 30);
    Model.AddItemToListBox(known);
    Model.AddItemToListBox(MakeEntry("", "", File("new.mp3")));
    EXPECT_EQ(Model.PlaylistTotalSeconds(), 30);
    Pass();
    EXPECT_EQ(Model.ReturnPlItem(0)->fSongLenght, 42);
    EXPECT_EQ(Model.PlaylistTotalSeconds(), 30 + 42) << "a changed non-zero length adds nothing";
}

TEST_F(DisplayTagTest, EntriesThatChangedDuringTheReadAreLeftAlone) {
    AddFiles(3);
    QSemaphore gate;
    Reader.Gate = &gate;
    QSignalSpy done(Tags.get(), &TDisplayTag::RepaintRequested);
    ASSERT_TRUE(Tags->RowDrawn(0, 0, 2));
    Spin(100); // the first read is now waiting at the gate
    Model.ReturnPlItem(0)->SetFilename(Path("renamed.mp3"));
    Model.RemoveRow(1);
    gate.release(10);
    ASSERT_TRUE(done.wait(5000));
    EXPECT_FALSE(Model.ReturnPlItem(0)->fHaveTag) << "renamed meanwhile";
    EXPECT_EQ(Model.ReturnPlItem(0)->Artist(), "");
    // Row 1 now holds what was row 2: its own read (not row 1's old one) completes it.
    EXPECT_TRUE(Model.ReturnPlItem(1)->fHaveTag);
    EXPECT_EQ(Model.ReturnPlItem(1)->Filename(), Path("02.mp3"));
}

TEST_F(DisplayTagTest, AResultGoesOnlyToTheEntryItWasReadFor) {
    // The entry read goes, and a new one for the same file takes its row (its record may even
    // take the freed memory): the result belongs to the entry that went.
    AddFiles(1);
    QSemaphore gate;
    Reader.Gate = &gate;
    QSignalSpy done(Tags.get(), &TDisplayTag::RepaintRequested);
    ASSERT_TRUE(Tags->RowDrawn(0, 0, 2));
    Spin(100); // the read is now waiting at the gate
    const TEntryId before = Model.EntryId(0);
    const TPlaylistItem again = *Model.ReturnPlItem(0);
    Model.RemoveRow(0);
    Model.AddItemToListBox(again);
    ASSERT_NE(Model.EntryId(0), before);
    gate.release(10);
    ASSERT_TRUE(done.wait(5000));
    EXPECT_FALSE(Model.ReturnPlItem(0)->fHaveTag);
    EXPECT_EQ(Model.PlaylistTotalSeconds(), 0);
}

TEST_F(DisplayTagTest, ScrollingEndsThePass) {
    AddFiles(20);
    View = {0, 5};
    QSemaphore gate;
    Reader.Gate = &gate;
    QSignalSpy done(Tags.get(), &TDisplayTag::RepaintRequested);
    ASSERT_TRUE(Tags->RowDrawn(0, 0, 4));
    Spin(100);
    View = {10, 5}; // scrolled while the first file was being read
    gate.release(100);
    ASSERT_TRUE(done.wait(5000));
    int read = 0;
    for (pPlaylistItem e : Model.Items())
        read += e->fHaveTag;
    EXPECT_EQ(read, 1) << "the read under way completes, the rest of the pass is dropped";
    Reader.Gate = nullptr;
    Pass(); // the next drawing of the new top row starts a new pass
    EXPECT_TRUE(Model.ReturnPlItem(10)->fHaveTag);
    EXPECT_TRUE(Model.ReturnPlItem(17)->fHaveTag);
    EXPECT_FALSE(Model.ReturnPlItem(18)->fHaveTag);
}

TEST_F(DisplayTagTest, ArchiveMembersAreReadFromTheirOwnCopy) {
    const QString zip = Zip("a.zip", {{"cd/Band - Tune.mp3", "music"}});
    TPlaylistItem e = MakeEntry("", "", zip + "/cd/Band - Tune.mp3");
    e.fIsZip = true;
    Model.AddItemToListBox(e);
    const QString transportCopy = File("Temp/other.mp3", "the transport's copy");
    Pass();
    const TPlaylistItem& got = *Model.ReturnPlItem(0);
    EXPECT_TRUE(got.fHaveTag);
    EXPECT_EQ(got.Artist(), "Band ");
    ASSERT_EQ(Reader.Paths.size(), 1);
    EXPECT_TRUE(Reader.Paths[0].startsWith(Path("Temp/TagReader/")))
        << Reader.Paths[0].toStdString();
    EXPECT_FALSE(QFile::exists(Reader.Paths[0])) << "the copy is deleted after reading";
    EXPECT_TRUE(QFile::exists(transportCopy)) << "other copies are left alone";
}

TEST_F(DisplayTagTest, SpecificRetrieveInfosCompletesAnEntryAtOnce) {
    Model.AddItemToListBox(MakeEntry("", "", File("Now - Playing.mp3")));
    pPlaylistItem e = Model.ReturnPlItem(0);
    Tags->SpecificRetrieveInfos(e);
    EXPECT_TRUE(e->fHaveTag);
    EXPECT_EQ(e->Title(), " Playing");
    EXPECT_EQ(Model.PlaylistTotalSeconds(), 42);
    Tags->SpecificRetrieveInfos(e); // already read: nothing more
    EXPECT_EQ(Reader.Names().size(), 1);
    Tags->SpecificRetrieveInfos(nullptr);
}

TEST_F(DisplayTagTest, ReadingAllCompletesRowsNeverShownSoSortAndSaveUseTheirTags) {
    // File names guess the opposite order from the tags: a sort on guesses shows.
    const char* names[] = {"A - 1.mp3", "B - 2.mp3", "C - 3.mp3", "D - 4.mp3"};
    const char* artists[] = {"Zed", "Yan", "Xia", "Wu"};
    for (int i = 0; i < 4; ++i) {
        Model.AddItemToListBox(MakeEntry("", "", File(names[i])));
        Reader.Answers[names[i]] = {60.0 + i, artists[i], "T", {}, {}, {}, {}, {}};
    }
    View = {-1, 0}; // nothing in view: the lazy reader reads nothing
    std::vector<std::pair<int, int>> steps;
    bool completed = false, called = false;
    ASSERT_TRUE(Tags->ReadAllUnread([&](int done, int total) { steps.push_back({done, total}); },
                                    [&](bool ok) { called = true, completed = ok; }));
    EXPECT_FALSE(Tags->ReadAllUnread({}, {})) << "one read of all at a time";
    ASSERT_TRUE(WaitUntil([&] { return called; }, std::chrono::seconds(5)));
    EXPECT_TRUE(completed);
    EXPECT_FALSE(Tags->ReadingAll());
    EXPECT_EQ(Tags->UnreadCount(), 0);
    EXPECT_EQ(steps.back(), std::make_pair(4, 4));
    EXPECT_EQ(Model.PlaylistTotalSeconds(), 60 + 61 + 62 + 63);

    QSignalSpy sorted(&Model, &TPlaylistModel::ReorderFinished);
    ASSERT_TRUE(Model.StartReorder(rtSort, stArtist));
    ASSERT_TRUE(sorted.wait(5000));
    QStringList order;
    for (pPlaylistItem e : Model.Items())
        order << e->Artist();
    EXPECT_EQ(order, QStringList({"Wu", "Xia", "Yan", "Zed"}));

    const QString m3u = Path("out.m3u");
    ASSERT_TRUE(Model.SaveDaPlaylist(m3u).Ok());
    const QString text = QString::fromUtf8(ReadBytes(m3u));
    EXPECT_TRUE(text.contains("#EXTINF:63,Wu - T")) << text.toStdString();
    EXPECT_FALSE(text.contains("#EXTINF:0,")) << text.toStdString();
}

TEST_F(DisplayTagTest, ReadingAllStopsAtOnceAndSkipsWhatWentOrWasRead) {
    AddFiles(6);
    View = {-1, 0};
    QSemaphore gate;
    Reader.Gate = &gate;
    int doneCalls = 0;
    bool completed = true;
    ASSERT_TRUE(Tags->ReadAllUnread({}, [&](bool ok) { ++doneCalls, completed = ok; }));
    gate.release(1); // 00 is read
    ASSERT_TRUE(WaitUntil([&] { return Model.ReturnPlItem(0)->fHaveTag; }, std::chrono::seconds(5)));
    Model.RemoveRow(2);                                   // 02 goes before its turn
    Model.ReturnPlItem(2)->fHaveTag = true;              // 03 is read by the rows in view
    gate.release(1);                                      // 01
    ASSERT_TRUE(WaitUntil([&] { return Model.ReturnPlItem(1)->fHaveTag; }, std::chrono::seconds(5)));
    Tags->StopReadAll();
    EXPECT_EQ(doneCalls, 1) << "a stop reports before it returns";
    EXPECT_FALSE(completed);
    gate.release(10); // a read under way when stopped changes nothing
    Spin(150);
    EXPECT_EQ(doneCalls, 1);
    EXPECT_FALSE(Model.ReturnPlItem(4)->fHaveTag);
    EXPECT_FALSE(Reader.Names().contains("02.mp3"));
    EXPECT_FALSE(Reader.Names().contains("03.mp3"));
    Tags->StopReadAll(); // nothing runs: nothing happens
    EXPECT_EQ(doneCalls, 1);
}

// A read of all that spans several batches: rows go and the rest are turned round while the
// reader is busy. Each result lands on the entry of its own file, a file whose row went is
// never opened once it has gone, and no file is read twice.
TEST_F(DisplayTagTest, ReadingAllFollowsRowsThatMoveOrGoWhileBatchesAreOut) {
    constexpr int Rows = 100;
    AddFiles(Rows);
    for (int i = 0; i < Rows; ++i)
        Reader.Answers[QString("%1.mp3").arg(i, 2, 10, QChar('0'))] = {
            10.0 + i, QString("A%1").arg(i), "T", {}, {}, {}, {}, {}};
    View = {-1, 0};
    QSemaphore gate;
    Reader.Gate = &gate;
    bool completed = false, called = false;
    ASSERT_TRUE(Tags->ReadAllUnread({}, [&](bool ok) { called = true, completed = ok; }));
    gate.release(10);
    ASSERT_TRUE(WaitUntil([&] { return Model.ReturnPlItem(9)->fHaveTag; }, std::chrono::seconds(5)));
    // Rows 50 ... 59 go (their files sit in a batch already handed out), the rest reverse.
    QStringList gone;
    for (int i = 0; i < 10; ++i) {
        gone << PathFileName(Model.ReturnPlItem(50)->Filename());
        Model.RemoveRow(50);
    }
    std::vector<int> reversed;
    for (int row = Model.Count() - 1; row >= 0; --row) reversed.push_back(row);
    Model.ApplyOrder(reversed);
    gate.release(1000);
    ASSERT_TRUE(WaitUntil([&] { return called; }, std::chrono::seconds(10)));
    EXPECT_TRUE(completed);
    EXPECT_EQ(Tags->UnreadCount(), 0);
    for (int row = 0; row < Model.Count(); ++row) {
        const pPlaylistItem e = Model.ReturnPlItem(row);
        const int n = NameWithoutExt(PathFileName(e->Filename())).toInt();
        EXPECT_EQ(e->Artist(), QString("A%1").arg(n)) << row;
        EXPECT_EQ(e->fSongLenght, 10 + n) << row;
    }
    const QStringList read = Reader.Names();
    for (const QString& name : gone) EXPECT_FALSE(read.contains(name)) << qPrintable(name);
    EXPECT_EQ(read.size(), QSet<QString>(read.begin(), read.end()).size()) << "a file was read twice";
    EXPECT_EQ(read.size(), Rows - 10);
}

TEST(DisplayTagRules, OnlyTagAndLengthSortsNeedTheTags) {
    for (int key = stArtist; key <= stDate; ++key)
        EXPECT_EQ(TDisplayTag::SortNeedsTags(key),
                  key == stArtist || key == stTitle || key == stAlbum || key == stGenre ||
                      key == stLength)
            << key;
}

TEST(DisplayTagRules, RoundingHalvesToEven) {
    EXPECT_EQ(TDisplayTag::RoundSeconds(0.5), 0);
    EXPECT_EQ(TDisplayTag::RoundSeconds(1.5), 2);
    EXPECT_EQ(TDisplayTag::RoundSeconds(2.5), 2);
    EXPECT_EQ(TDisplayTag::RoundSeconds(2.51), 3);
    EXPECT_EQ(TDisplayTag::RoundSeconds(-3), 0);
    EXPECT_EQ(TDisplayTag::RoundSeconds(std::nan("")), 0);
    EXPECT_EQ(TDisplayTag::RoundSeconds(1e12), INT32_MAX);
}
