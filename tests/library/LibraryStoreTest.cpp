/*
 * Exercises the media library's storage, editing, search and layout helpers without a window: a
 * `TLibraryStore` is filled through its model, saved to and loaded from files in temporary
 * folders, and changed by bulk operations whose effects are read back through the model. Entries
 * come from `Make`, which fixes size and date, and `Fill`, whose row i always has length i
 * seconds. The later tests check pure functions: per-type search text and matching, the wrapping
 * search, saved-playlist name rules and listing, and how many bottom-row buttons fit a window
 * width.
 */
#include "LibraryLayout.h"
#include "LibraryStore.h"
#include "Formatting.h"
#include "FileNames.h"
#include "LibraryColumns.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {
TPlaylistItem Make(const QString& artist, const QString& title, const QString& file,
                   int32_t length = 0) {
    TPlaylistItem e;
    e.SetArtist(artist);
    e.SetTitle(title);
    e.SetFilename(file);
    e.SetExtension(LowerExt(file));
    e.fSongLenght = length;
    e.fSize = 1000; // no disk look-up for these
    e.fDate = 1;
    return e;
}

// Each row's title and artist end in its row number and its length equals that number, so later
// searches can name a row by "title 7" or by its length.
void Fill(TLibraryStore& store, int n) {
    for (int i = 0; i < n; ++i)
        store.Model()->AddItemToListBox(
            Make(QString("artist %1").arg(i), QString("title %1").arg(i),
                 QString("/m/f%1.mp3").arg(i), i));
}

// An `ASSERT` failure here returns from this helper only, not from the calling test; the file is
// closed when `f` goes out of scope.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

TEST(LibraryStore, SaveAndLoadKeepEveryEntry) {
    QTemporaryDir dir;
    const QString file = dir.filePath("Medialib.opl");
    TLibraryStore a;
    Fill(a, 50);
    ASSERT_TRUE(a.SaveDaMediaLibrary(file).Ok());
    TLibraryStore b;
    QStringList log;
    // The count returned is the number of entries loaded; the callback gets messages, and an empty
    // log shows a good file produces none.
    EXPECT_EQ(b.LoadAtStart(file, [&](const QString& m) { log << m; }), 50);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(b.Model()->ReturnPlItem(49)->Title(), "title 49");
    EXPECT_EQ(b.Model()->ReturnPlItem(49)->fSongLenght, 49);
    EXPECT_FALSE(QFile::exists(file + ".bad"));
    // Nothing there: nothing loaded, nothing said.
    TLibraryStore c;
    // A missing file is a normal first start: zero entries and no message, unlike the unreadable
    // cases below.
    EXPECT_EQ(c.LoadAtStart(dir.filePath("none.opl"), [&](const QString& m) { log << m; }), 0);
    EXPECT_TRUE(log.isEmpty());
}

TEST(LibraryStore, UnreadableFileIsMovedAsideBeforeTheSaveAtClose) {
    QTemporaryDir dir;
    const QString file = dir.filePath("Medialib.opl");
    TLibraryStore full;
    Fill(full, 20);
    ASSERT_TRUE(full.SaveDaMediaLibrary(file).Ok());
    // The bytes of a valid save are kept so the truncated case is a real prefix of good data
    // rather than arbitrary bytes.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    f.close();

    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {{"bad header", QByteArray("\x04opX2garbage garbage")},
                 {"truncated", good.left(good.size() * 2 / 3)}};
    for (const auto& c : cases) {
        // Removing a `.bad` file left by the previous case makes the existence check below prove
        // this load did the move.
        QFile::remove(file + ".bad");
        WriteFile(file, c.bytes);
        TLibraryStore s;
        QStringList log;
        s.LoadAtStart(file, [&](const QString& m) { log << m; });
        // The load moves the file rather than copying it: the original name is gone and `.bad`
        // holds exactly the bytes written.
        EXPECT_FALSE(QFile::exists(file)) << c.name;
        ASSERT_TRUE(QFile::exists(file + ".bad")) << c.name;
        QFile bad(file + ".bad");
        ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
        EXPECT_EQ(bad.readAll(), c.bytes) << c.name;
        ASSERT_EQ(log.size(), 1) << c.name;
        EXPECT_TRUE(log[0].contains("Medialib.opl.bad")) << c.name;
        // The close writes what is in the list; the unreadable file survives beside it.
        ASSERT_TRUE(s.SaveDaMediaLibrary(file).Ok());
        bad.close();
        ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
        EXPECT_EQ(bad.readAll(), c.bytes) << c.name;
    }
}

TEST(LibraryStore, RemovingReleasesTheTransportsCurrentEntry) {
    // Remove Selected, Remove All / New Library and the closing flush each tell the
    // transport before the record it plays is freed.
    for (int way = 0; way < 3; ++way) {
        TLibraryStore s;
        Fill(s, 10);
        const TPlaylistItem* playing = s.Model()->ReturnPlItem(4);
        // `current` stands for the transport's record: the handler clears it only when that exact
        // address is released.
        const TPlaylistItem* current = playing;
        QObject::connect(s.Model(), &TPlaylistModel::EntryReleased,
                         [&](const TPlaylistItem* e) {
                             if (e == current) current = nullptr;
                         });
        if (way == 0) {
            // Only row 4 is selected, so that is the record Remove Selected frees.
            s.Model()->SetSelected(4, true);
            EXPECT_TRUE(s.ClearSelected(false));
            EXPECT_EQ(s.Model()->Count(), 9);
        } else if (way == 1) {
            EXPECT_TRUE(s.ClearSelected(true));
            EXPECT_EQ(s.Model()->Count(), 0);
        } else {
            s.Flush();
            EXPECT_EQ(s.Model()->Count(), 0);
        }
        // Passes only if `EntryReleased` carried row 4's address before the row went, whichever of
        // the three removals ran.
        EXPECT_EQ(current, nullptr) << way;
        (void)playing;
    }
    // An unselected current record stays.
    TLibraryStore s;
    Fill(s, 3);
    const TPlaylistItem* current = s.Model()->ReturnPlItem(0);
    QObject::connect(s.Model(), &TPlaylistModel::EntryReleased, [&](const TPlaylistItem* e) {
        if (e == current) current = nullptr;
    });
    // Row 2 is removed while row 0 is current, so no release of row 0 may be signalled.
    s.Model()->SetSelected(2, true);
    s.ClearSelected(false);
    EXPECT_NE(current, nullptr);
}

TEST(LibraryStore, BulkChangesRefuseEachOther) {
    TLibraryStore s;
    Fill(s, 3);
    // While the locked update is held, every bulk change returns false and the count stays at 3;
    // after `EndLockedUpdate` the same `AddNames` succeeds.
    ASSERT_TRUE(s.Model()->StartLockedUpdate());
    EXPECT_FALSE(s.ClearSelected(true));
    EXPECT_FALSE(s.MLFolderAdd(QDir::tempPath()));
    EXPECT_FALSE(s.AddNames({"/m/x.mp3"}));
    EXPECT_EQ(s.Model()->Count(), 3);
    s.Model()->EndLockedUpdate(false);
    EXPECT_TRUE(s.AddNames({"/m/x.mp3"}));
    EXPECT_EQ(s.Model()->Count(), 4);
}

TEST(LibraryStore, FolderAddIsRecursiveAndTakesPlaylists) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("sub/deeper");
    WriteFile(dir.filePath("a.mp3"), "x");
    WriteFile(dir.filePath("notes.txt"), "x");
    WriteFile(dir.filePath("sub/b.ogg"), "x");
    WriteFile(dir.filePath("sub/deeper/c.flac"), "x");
    // The `.m3u` is read as a playlist: its listed path is added though no such file exists, while
    // `notes.txt` is skipped.
    WriteFile(dir.filePath("sub/list.m3u"), "/elsewhere/from-list.mp3\n");
    TLibraryStore s;
    s.Model()->SetAddSubFolders(false); // the playlist's option has no say here
    s.Model()->SetAddSubFolders(true);
    ASSERT_TRUE(s.MLFolderAdd(dir.path()));
    std::set<QString> names;
    for (int r = 0; r < s.Model()->Count(); ++r)
        names.insert(QFileInfo(s.Model()->ReturnPlItem(r)->Filename()).fileName());
    // Only file names are compared, and a set makes the check independent of scan order.
    EXPECT_EQ(names, (std::set<QString>{"a.mp3", "b.ogg", "c.flac", "from-list.mp3"}));
    // Files added by a scan carry their size.
    for (int r = 0; r < s.Model()->Count(); ++r) {
        const pPlaylistItem e = s.Model()->ReturnPlItem(r);
        if (e->Filename().endsWith("a.mp3")) {
            // `a.mp3` holds the one byte "x", so its size 1 comes from the disk, not the 1000 that
            // `Make` sets.
            EXPECT_EQ(e->fSize, 1);
        }
    }
}

TEST(LibraryStore, NamesThatAreNotUtf8AreAddedKeptAndShownReadably) {
    // Latin-1 names as old collections hold them: a folder "\xF6" with "caf\xE9.mp3", and a
    // link "l\xE9.ogg" beside it pointing at that file.
    QTemporaryDir dir;
    // Names are built as raw bytes and created with POSIX calls so no QString conversion decides
    // which bytes reach the disk.
    const QByteArray root = QFile::encodeName(dir.path());
    const QByteArray folder = root + "/\xF6";
    const QByteArray file = folder + "/caf\xE9.mp3";
    const QByteArray link = root + "/l\xE9.ogg";
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    FILE* f = std::fopen(file.constData(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("abc", f);
    std::fclose(f);
    ASSERT_EQ(::symlink(file.constData(), link.constData()), 0);

    TLibraryStore s;
    // `FileNameFromBytes` and `FileNameBytes` must round-trip: the stored name converts back to
    // the very bytes created.
    ASSERT_TRUE(s.MLFolderAdd(FileNameFromBytes(folder)));
    ASSERT_EQ(s.Model()->Count(), 1);
    EXPECT_EQ(FileNameBytes(s.Model()->ReturnPlItem(0)->Filename()), file);
    EXPECT_EQ(s.Model()->ReturnPlItem(0)->fSize, 3);
    // Dropped names: the folder, and the link (its target is what is added).
    ASSERT_TRUE(s.AddNames({FileNameFromBytes(folder), FileNameFromBytes(link)}));
    // Three rows: the first scan's file, the same file from the dropped folder, and the link's
    // target; duplicates are kept.
    ASSERT_EQ(s.Model()->Count(), 3);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(FileNameBytes(s.Model()->ReturnPlItem(r)->Filename()), file) << r;

    // Saved and loaded: the same bytes.
    const QString store = dir.filePath("Medialib.opl");
    ASSERT_TRUE(s.SaveDaMediaLibrary(store).Ok());
    TLibraryStore b;
    // An empty callback is passed; the check is that the three names survive saving with their
    // original bytes.
    EXPECT_EQ(b.LoadAtStart(store, {}), 3);
    EXPECT_EQ(FileNameBytes(b.Model()->ReturnPlItem(0)->Filename()), file);

    // The cells show U+FFFD where the bytes are not text, never a lone surrogate.
    const TPlaylistItem& e = *b.Model()->ReturnPlItem(0);
    // The extension is dropped and the lone byte left in the name shows as one replacement
    // character.
    EXPECT_EQ(LibColumnText(e, 0, lcFileName), QString("caf") + QChar(0xFFFD));
    EXPECT_EQ(LibColumnText(e, 0, lcFilePath),
              QString::fromUtf8(root) + "/" + QChar(0xFFFD) + "/caf" + QChar(0xFFFD) + ".mp3");
}

TEST(LibrarySearch, TextOfEachType) {
    // The length is 75 * 60 = 4500 seconds; in search text it shows as "[75:00]", minutes not
    // split into hours.
    TPlaylistItem e = Make("The Artist", "A Title", "/m/dir.x/Song Name.MP3", 75 * 60);
    e.SetAlbum("Album");
    e.SetTrack("3");
    e.SetGenre("Rock");
    e.SetYear("1984");
    e.SetExtension(".mp3");
    e.fSize = 5000;
    e.fDate = PackDateTime(QDateTime(QDate(2020, 12, 31), QTime(1, 2, 4)));
    const QString date = QLocale().toString(QDate(2020, 12, 31), QLocale::ShortFormat);
    // Indexed by search type: 0 and 13 give empty text, 7 is the file name without its extension
    // but with its case, 8 the full path, 9 the stored extension.
    const QString expected[] = {"",      "Album",  "The Artist", "A Title",
                                "[75:00]", "3",    "Rock",       "Song Name",
                                "/m/dir.x/Song Name.MP3", ".mp3", FormatSize(int64_t(5000)),
                                date,    "1984",   ""};
    for (int type = 0; type <= 13; ++type)
        EXPECT_EQ(LibSearchText(e, type), expected[type]) << type;
    e.fDate = 0;
    // With a zero date the search text is empty, not "Unknown".
    EXPECT_EQ(LibSearchText(e, 11), "");
}

TEST(LibrarySearch, MatchesWithoutRegardToCaseInAnyScript) {
    TLibraryStore s;
    Fill(s, 1);
    TPlaylistModel& m = *s.Model();
    struct Case {
        const char16_t* title;
        const char16_t* needle;
        bool match;
    } cases[] = {
        {u"Hard ROCK", u"rock", true},
        {u"Hard ROCK", u"RoCk", true},
        {u"Hard Roc", u"rock", false},      // the needle runs past the end
        {u"rrock", u"rock", true},          // a false start just before the match
        {u"CafÉ Song", u"café", true},
        {u"CafÉ Song", u"cafe", false},
        {u"OK Computer", u"ok", true}, // a Kelvin sign folds to "k"
        {u"Über rock", u"ROCK", true}, // other script before the match
        {u"Schloß", u"schlo", true},
    };
    for (const Case& c : cases) {
        m.ReturnPlItem(0)->SetTitle(QString::fromUtf16(c.title));
        // Type 3 searches the title, and the last argument is the row tested, here the only row 0.
        EXPECT_EQ(SearchIsMatchingMLItem(m, QString::fromUtf16(c.needle), 3, 0), c.match)
            << QString::fromUtf16(c.title).toStdString() << " / "
            << QString::fromUtf16(c.needle).toStdString();
    }
}

TEST(LibrarySearch, ContinuesAfterTheLastFindAndWraps) {
    TLibraryStore s;
    Fill(s, 10);
    // Only rows 3 and 8 carry a genre containing "rock", and type 6 searches the genre.
    for (int r : {3, 8}) s.Model()->ReturnPlItem(r)->SetGenre("Hard ROCK");
    TPlaylistModel& m = *s.Model();
    // Each call starts after the row found last and wraps, so 3, 8, then 3 again.
    EXPECT_EQ(FindListViewItem(m, "rock", 6), 3);
    EXPECT_EQ(FindListViewItem(m, "rock", 6), 8);
    EXPECT_EQ(FindListViewItem(m, "rock", 6), 3);
    // A find leaves only the found row selected.
    EXPECT_EQ(m.SelectedRows(), std::vector<int>{3});
    // No match: the selection stays.
    m.SetSelected(5, true);
    EXPECT_EQ(FindListViewItem(m, "jazz", 6), -1);
    EXPECT_EQ(m.SelectedRows(), (std::vector<int>{3, 5}));
    // A single match is found again and again, from a selection after it too.
    m.ClearSelection();
    m.SetSelected(9, true);
    // Starting after selected row 9, the search wraps to row 7, and from row 7 it comes round to
    // row 7 again.
    EXPECT_EQ(FindListViewItem(m, "title 7", 3), 7);
    EXPECT_EQ(FindListViewItem(m, "title 7", 3), 7);
    // Length search: "[00:0" finds rows of 0 to 9 seconds, the next after the selected.
    EXPECT_EQ(FindListViewItem(m, "[00:09]", 4), 9);
    // Types outside 1 ... 12 and empty texts match nothing.
    EXPECT_EQ(FindListViewItem(m, "title", 13), -1);
    EXPECT_EQ(FindListViewItem(m, "", 3), -1);
    // Row 10 is one past the last of ten rows and -1 is before the first; neither matches.
    EXPECT_FALSE(SearchIsMatchingMLItem(m, "title", 3, 10));
    EXPECT_FALSE(SearchIsMatchingMLItem(m, "title", 3, -1));
}

TEST(SavedPlaylists, NameRules) {
    const struct {
        QString name;
        TPlaylistNameCheck check;
    } cases[] = {
        {"", TPlaylistNameCheck::Empty},
        {"Party mix", TPlaylistNameCheck::Ok},
        {"v1.2 best.of", TPlaylistNameCheck::Ok},
        {QString::fromUtf8("Été 2024"), TPlaylistNameCheck::Ok},
        {"a/b", TPlaylistNameCheck::Invalid},
        {"a\\b", TPlaylistNameCheck::Invalid},
        {"..", TPlaylistNameCheck::Invalid},
        {".", TPlaylistNameCheck::Invalid},
        {"   ", TPlaylistNameCheck::Invalid},
        {QString("tab\there"), TPlaylistNameCheck::Invalid},
        {QString("nl\nhere"), TPlaylistNameCheck::Invalid},
        {QString(251, 'x'), TPlaylistNameCheck::Ok},
        {QString(252, 'x'), TPlaylistNameCheck::Invalid},
        {QString(130, QChar(0x00E9)), TPlaylistNameCheck::Invalid}, // 260 bytes in UTF-8
    };
    for (const auto& c : cases) EXPECT_EQ(CheckPlaylistName(c.name), c.check) << c.name.toStdString();
}

TEST(SavedPlaylists, ButtonsSortedByNameWithDotsKept) {
    QTemporaryDir dir;
    // `other.m3u` and the folder `folder.opl` must not appear, while `beta.OPL` does despite its
    // upper-case extension.
    for (const char* n : {"zeta.opl", "Alpha.opl", "best.of.2020.opl", "other.m3u", "beta.OPL"})
        WriteFile(dir.filePath(n), "x");
    QDir(dir.path()).mkdir("folder.opl");
    QStringList shown;
    for (const QString& p : SavedPlaylistFiles(dir.path())) shown << SavedPlaylistShownName(p);
    // The order ignores case ("Alpha" before "best"), and only the last extension is removed, so
    // "best.of.2020" keeps its dots.
    EXPECT_EQ(shown, (QStringList{"Alpha", "best.of.2020", "beta", "zeta"}));
}

TEST(LibraryLayout, BottomButtonsHideFromTheLastWhenTheCounterNeedsTheRoom) {
    struct Case {
        int window;
        int want;
    } cases[] = {
        // room = window - 100 (counter) - 16 (grip) - 8; button k needs 10 + k * 62
        {800, 5}, {444, 5}, {443, 4}, {382, 4}, {381, 3}, {196, 1}, {195, 0}, {50, 0},
    };
    for (const Case& c : cases) {
        // For window 443 the room is 443 - 124 = 319 and the fifth button needs 10 + 5 * 62 = 320,
        // so 4 fit; at 444 the room is 320 and 5 fit. At 196 the room is 72, just enough for the
        // first button's 72.
        const TBottomRowGeometry g{c.window, 100, 16, 10, 60};
        EXPECT_EQ(VisibleBottomButtons(g, 5), c.want) << c.window;
    }
    // With room for many more, the result is capped at the number of buttons asked for.
    EXPECT_EQ(VisibleBottomButtons({2000, 100, 16, 10, 60}, 3), 3) << "never more than there are";
}
