/*
 * Exercises the playlist model through its public calls: adding files, folders, archives and
 * playlist files, removing rows singly or in bulk, moving, dragging, reordering, and saving and
 * reopening lists. Rows are named by their artists, so the Order and SelectedArtists helpers turn
 * the model into a space-separated string that each test compares with an expected layout. Locked
 * updates recur throughout: bulk operations refuse to start inside one, and per-row view signals
 * give way to a single reset when it ends.
 */
#include "PlaylistModel.h"
#include "ArchiveEntries.h"
#include "FileNames.h"
#include "ModelFixture.h"

#include <QSignalSpy>
#include <algorithm>
#include <cstdio>
#include <set>

namespace {

// gtest builds a fresh fixture per test, so every test starts with an empty Model and its own
// temporary folder; the helpers assume artist names are unique among the rows.
class PlaylistModelTest : public TFilesFixture {
protected:
    TPlaylistModel Model;

    // Rows named by their artists: "a b c".
    void Fill(const QString& artists, int32_t length = 0) {
        // Each space-separated name becomes a row with title "t", a path under /none/ and the
        // given length.
        for (const QString& a : artists.split(' '))
            Model.AddItemToListBox(MakeEntry(a, "t", "/none/" + a + ".mp3", length));
    }
    // Fill("a b c") followed by Order() gives "a b c"; an empty model gives "".
    QString Order() const {
        QStringList out;
        for (pPlaylistItem e : Model.Items())
            out << e->Artist();
        return out.join(' ');
    }
    // Follows the order SelectedRows returns, and reads each artist through ReturnPlItem.
    QString SelectedArtists() const {
        QStringList out;
        for (int r : Model.SelectedRows())
            out << Model.ReturnPlItem(r)->Artist();
        return out.join(' ');
    }
    void Select(const QString& artists) {
        // Clearing first makes Select replace the earlier selection rather than add to it; names
        // not in the model select nothing.
        Model.ClearSelection();
        for (int r = 0; r < Model.Count(); ++r)
            if (artists.split(' ').contains(Model.ReturnPlItem(r)->Artist()))
                Model.SetSelected(r, true);
    }
};

} // namespace

TEST_F(PlaylistModelTest, ArtistAndTitleFromFileNames) {
    // Traces the split at the first '-' of the name without its extension. "A-B-C" gives artist
    // "A" and title "B-C". A leading dash leaves no artist, so the artist is "Unknown Artist" and
    // the title is "x". A trailing dash keeps "x" as artist but uses the whole name "x-" as title.
    // Spaces around the dash stay, the extension is lower-cased, and a URL splits on its last path
    // part.
    struct Case {
        const char *file, *artist, *title, *ext;
    } cases[] = {
        {"/m/Artist - Song.MP3", "Artist ", " Song", ".mp3"},
        {"/m/A-B-C.mp3", "A", "B-C", ".mp3"},
        {"/m/NoDash.ogg", "Unknown Artist", "NoDash", ".ogg"},
        {"/m/-x.mp3", "Unknown Artist", "x", ".mp3"},
        {"/m/x-.mp3", "x", "x-", ".mp3"},
        {"http://radio.example/live - stream.mp3", "live ", " stream", ".mp3"},
    };
    for (const Case& c : cases) {
        // A new model per case, so row 0 is always the row just added.
        TPlaylistModel m;
        m.AddFile(c.file);
        ASSERT_EQ(m.Count(), 1) << c.file;
        const TPlaylistItem& e = *m.ReturnPlItem(0);
        EXPECT_EQ(e.Artist(), c.artist) << c.file;
        EXPECT_EQ(e.Title(), c.title) << c.file;
        EXPECT_EQ(e.Extension(), c.ext) << c.file;
        EXPECT_EQ(e.Filename(), c.file);
        EXPECT_FALSE(e.fHaveTag || e.fShufflePlayed || e.fIsZip);
        EXPECT_EQ(e.fSongLenght, 0);
    }
    // A name that is not UTF-8: the row's texts show U+FFFD, the entry keeps the bytes.
    const QByteArray latin1("/m/Caf\xE9 - Cr\xE8me.mp3");
    // The text fields are decoded lossily while the stored path keeps the raw bytes, so
    // FileNameBytes gives back the exact input.
    TPlaylistModel m;
    m.AddFile(FileNameFromBytes(latin1));
    ASSERT_EQ(m.Count(), 1);
    const QChar r(QChar::ReplacementCharacter);
    EXPECT_EQ(m.ReturnPlItem(0)->Artist(), QString("Caf") + r + " ");
    EXPECT_EQ(m.ReturnPlItem(0)->Title(), QString(" Cr") + r + "me");
    EXPECT_EQ(FileNameBytes(m.ReturnPlItem(0)->Filename()), latin1);
}

TEST_F(PlaylistModelTest, AddingWithoutItemIndexMakesTheLastRowCurrentAndSelected) {
    // 1234 bytes, so the size looked up from disk can be told apart from any default.
    const QString f = File("x/one.mp3", QByteArray(1234, 'x'));
    Model.AddFile(f);
    EXPECT_EQ(Model.Plindex(), 0);
    EXPECT_EQ(Model.ItemIndex(), 0);
    EXPECT_TRUE(Model.IsSelected(0));
    EXPECT_EQ(Model.ReturnPlItem(0)->fSize, 1234) << "size looked up when 0 was given";
    EXPECT_NE(Model.ReturnPlItem(0)->fDate, 0);
    // The path does not exist, so the size of 5 in the row can only come from the argument.
    Model.AddFile("/none/two.mp3", 5, 6);
    EXPECT_EQ(Model.Plindex(), 0) << "with an item index, current and selection stay";
    EXPECT_EQ(Model.SelectedRows(), std::vector<int>{0});
    EXPECT_EQ(Model.ReturnPlItem(1)->fSize, 5);
    // Out-of-range rows at either end give null rather than touching memory.
    EXPECT_EQ(Model.ReturnPlItem(5), nullptr);
    EXPECT_EQ(Model.ReturnPlItem(-1), nullptr);
}

TEST_F(PlaylistModelTest, RemovalMovesTheCurrentIndexAndKeepsTheTotalSane) {
    Fill("a b c d", 100);
    // A length of -1 marks a stream; the total counts only the four rows of 100 seconds.
    Model.AddItemToListBox(MakeEntry("r", "radio", "http://x/r", -1));
    EXPECT_EQ(Model.PlaylistTotalSeconds(), 400) << "negative lengths add nothing";
    // Kept before the removals so it can be compared with what EntryReleased reports.
    const TPlaylistItem* playing = Model.ReturnPlItem(2);
    std::vector<const TPlaylistItem*> released;
    QObject::connect(&Model, &TPlaylistModel::EntryReleased,
                     [&released](const TPlaylistItem* e) { released.push_back(e); });
    Model.SetPlindex(2);
    Model.RemoveRow(3); // after the current row
    EXPECT_EQ(Model.Plindex(), 2);
    Model.RemoveRow(2); // the current row: the one before becomes current
    EXPECT_EQ(Model.Plindex(), 1);
    ASSERT_EQ(released.size(), 2u);
    EXPECT_EQ(released.back(), playing) << "the record is reported before it is freed";
    Model.RemoveRow(0); // before the current row
    EXPECT_EQ(Model.Plindex(), 0);
    Model.RemoveRow(0); // the first row while current
    EXPECT_EQ(Model.Plindex(), -1);
    EXPECT_EQ(Order(), "r");
    Model.RemoveRow(0);
    Model.RemoveRow(7); // outside: ignored
    EXPECT_EQ(Model.PlaylistTotalSeconds(), 0);

    // A total that drifted (a length changed after it was counted) never goes below 0.
    Fill("x", 50);
    // Row x was counted as 50, so removing it now subtracts 80 from a total of 50; the model
    // clamps the result at 0.
    Model.ReturnPlItem(0)->fSongLenght = 80;
    Model.RemoveRow(0);
    EXPECT_EQ(Model.PlaylistTotalSeconds(), 0);
}

TEST_F(PlaylistModelTest, BulkRemovalsRunLockedAndRefuseReentry) {
    // Each bulk call returns false when there is nothing to do.
    EXPECT_FALSE(Model.RemoveSelected()) << "empty";
    EXPECT_FALSE(Model.ClearPlaylist());
    EXPECT_FALSE(Model.RemoveBadFiles());
    Fill("a b c d e");
    Model.SetPlindex(3);
    Select("b d");
    QSignalSpy ended(&Model, &TPlaylistModel::LockedUpdateEnded);
    ASSERT_TRUE(Model.RemoveSelected());
    EXPECT_EQ(Order(), "a c e");
    EXPECT_EQ(Model.Plindex(), 1) << "current d removed: the row before (c) is current";
    ASSERT_EQ(ended.count(), 1);
    EXPECT_TRUE(ended[0][0].toBool());

    // While a locked update is open, every bulk removal, reorder and drag is refused; they work
    // again only after EndLockedUpdate, as the ClearPlaylist below shows.
    ASSERT_TRUE(Model.StartLockedUpdate());
    EXPECT_FALSE(Model.StartLockedUpdate()) << "no nesting";
    EXPECT_FALSE(Model.ClearPlaylist());
    EXPECT_FALSE(Model.RemoveSelected());
    EXPECT_FALSE(Model.StartReorder(rtShuffle));
    Model.DragStart(0);
    Select("a");
    EXPECT_FALSE(Model.DragMoveTo(2, 0, 2)) << "no dragging while locked";
    Model.EndLockedUpdate(false);

    ASSERT_TRUE(Model.ClearPlaylist());
    EXPECT_EQ(Model.Count(), 0);
    EXPECT_EQ(Model.Plindex(), -1);
    EXPECT_EQ(Model.ItemIndex(), -1);
}

TEST_F(PlaylistModelTest, RemovingSelectedRowsMovesTheIndexesAsOneByOneRemovalWould) {
    // Each row gives the selection, the starting current and item indexes, and the expected order
    // and indexes. Worked case: selecting b and d with current 3 (d) removes d, so current falls
    // back to c, which is row 1 once b is gone; the item index 4 (e) drops by two to 2. Unlike the
    // current index, an item index whose own row is removed becomes -1.
    struct Case {
        const char* selected;
        int plindex, itemIndex;
        const char* order;
        int wantPlindex, wantItemIndex;
    } cases[] = {
        {"b d", 3, 4, "a c e f", 1, 2},   // current removed: the row before it is current
        {"a", 0, 0, "b c d e f", -1, -1}, // the first row current and removed: none
        {"e f", 2, 1, "a b c d", 2, 1},   // removals below leave the indexes alone
        {"a b c", 5, 3, "d e f", 2, 0},
        {"a c e", 4, 2, "b d f", 1, -1},  // the item's own row goes: no item index
        {"a b c d e f", 3, 3, "", -1, -1},
        {"f", -1, -1, "a b c d e", -1, -1},
    };
    for (const Case& c : cases) {
        // Its result is ignored because on the first pass the model is already empty and the call
        // returns false.
        Model.ClearPlaylist();
        Fill("a b c d e f", 10);
        Model.SetPlindex(c.plindex);
        Model.SetItemIndex(c.itemIndex);
        Select(c.selected);
        QSignalSpy released(&Model, &TPlaylistModel::EntryReleased);
        ASSERT_TRUE(Model.RemoveSelected()) << c.selected;
        EXPECT_EQ(Order(), c.order) << c.selected;
        EXPECT_EQ(Model.Plindex(), c.wantPlindex) << c.selected;
        EXPECT_EQ(Model.ItemIndex(), c.wantItemIndex) << c.selected;
        // One EntryReleased per removed row, and the running total stays equal to ten seconds per
        // surviving row.
        EXPECT_EQ(released.count(), 6 - Model.Count()) << c.selected;
        EXPECT_EQ(Model.PlaylistTotalSeconds(), 10 * Model.Count()) << c.selected;
        for (int row = 0; row < Model.Count(); ++row)
            EXPECT_FALSE(Model.IsSelected(row)) << c.selected << " row " << row;
    }
}

TEST_F(PlaylistModelTest, RemoveBadFilesKeepsExistingFilesUrlsAndArchiveMembers) {
    const QString here = File("here.mp3");
    Model.AddItemToListBox(MakeEntry("here", "", here));
    Model.AddItemToListBox(MakeEntry("gone", "", Path("gone.mp3")));
    // The scheme is matched without regard to case, so this row is kept as a URL.
    Model.AddItemToListBox(MakeEntry("url", "", "HTTPS://radio.example/a"));
    // The archive does not exist, yet the row is kept because it is marked as a member.
    TPlaylistItem member = MakeEntry("zip", "", "/none/a.zip/b.mp3");
    member.fIsZip = true;
    Model.AddItemToListBox(member);
    // The folder exists but is not a file, so it is removed.
    Model.AddItemToListBox(MakeEntry("folder", "", Dir.path()));
    ASSERT_TRUE(Model.RemoveBadFiles());
    EXPECT_EQ(Order(), "here url zip");
}

TEST_F(PlaylistModelTest, MoveSelectedMovesABlockAndStopsAtTheEdges) {
    // The block moves as a whole or not at all. "b c" by 3 would put c past row 4, so nothing
    // moves; "a e" by -2 stays put even though e alone could move. "b d" by 1 moves each selected
    // row one down separately.
    struct Case {
        const char* selected;
        int d;
        const char* want;
    } cases[] = {
        {"b c", 1, "a d b c e"},  {"b c", 2, "a d e b c"},  {"b c", 3, "a b c d e"},
        {"b c", -1, "b c a d e"}, {"a b", -1, "a b c d e"}, {"b d", 1, "a c b e d"},
        {"d e", 1, "a b c d e"},  {"a e", -2, "a b c d e"},
    };
    for (const Case& c : cases) {
        Model.ClearPlaylist();
        Fill("a b c d e");
        Select(c.selected);
        // Set after Select, so the check below shows the current index follows its entry rather
        // than staying on row 2.
        Model.SetPlindex(2); // "c"
        const pPlaylistItem current = Model.ReturnPlItem(2);
        Model.MoveSelected(c.d);
        EXPECT_EQ(Order(), c.want) << c.selected << " by " << c.d;
        EXPECT_EQ(SelectedArtists().split(' ', Qt::SkipEmptyParts).size(),
                  QString(c.selected).split(' ').size());
        EXPECT_EQ(Model.ReturnPlItem(Model.Plindex()), current)
            << c.selected << " by " << c.d << ": the same entry stays current";
    }
}

TEST_F(PlaylistModelTest, EntryIdsFollowTheirEntriesAndAreNeverGivenTwice) {
    Fill("a b c d");
    std::vector<TEntryId> ids;
    for (int r = 0; r < Model.Count(); ++r)
        ids.push_back(Model.EntryId(r));
    EXPECT_EQ(std::set<TEntryId>(ids.begin(), ids.end()).size(), 4u);
    // Zero is never handed out, so it can serve as the not-found answer: row 4 is out of range and
    // gives 0, and id 0 maps to row -1.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), TEntryId(0)), 0);
    EXPECT_EQ(Model.EntryId(4), 0u);
    EXPECT_EQ(Model.RowOfId(0), -1);

    // Moves and reorders carry the id with the record.
    Select("a");
    Model.MoveSelected(2);
    EXPECT_EQ(Order(), "b c a d");
    EXPECT_EQ(Model.RowOfId(ids[0]), 2);
    // New row i takes old row order[i]: from "b c a d", the order {3,2,1,0} gives d a c b.
    Model.ApplyOrder({3, 2, 1, 0});
    EXPECT_EQ(Order(), "d a c b");
    for (int r = 0; r < Model.Count(); ++r)
        EXPECT_EQ(Model.EntryId(r), ids[size_t(QString("abcd").indexOf(Model.ReturnPlItem(r)->Artist()))]);

    // A removed entry's id names nothing, and a new entry never gets it back.
    Model.RemoveRow(Model.RowOfId(ids[1]));
    EXPECT_EQ(Model.RowOfId(ids[1]), -1);
    Fill("e");
    EXPECT_TRUE(std::find(ids.begin(), ids.end(), Model.EntryId(Model.Count() - 1)) == ids.end());

    // Orders that are no permutation change nothing (and free nothing twice).
    const QString before = Order();
    // The bad orders are a duplicate, a short list, an out-of-range row and a negative row.
    for (const std::vector<int>& bad : std::vector<std::vector<int>>{
             {0, 0, 1, 2}, {0, 1, 2}, {0, 1, 2, 9}, {-1, 0, 1, 2}})
        Model.ApplyOrder(bad);
    EXPECT_EQ(Order(), before);

    // A second model (the media library's list) keeps ids of its own.
    TPlaylistModel other;
    other.AddItemToListBox(MakeEntry("x", "t", "/none/x.mp3", 0));
    EXPECT_NE(other.EntryId(0), 0u);
    EXPECT_EQ(other.RowOfId(other.EntryId(0)), 0);
}

TEST_F(PlaylistModelTest, RightButtonDragging) {
    Fill("a b c d e f g h");
    Select("c d");
    // The drag starts on c while c and d are selected; DragMoveTo takes the row under the pointer
    // and the first and last rows in view. Moving from 2 to 3 shifts the block down one, giving "a
    // b e c d".
    Model.DragStart(2);
    EXPECT_TRUE(Model.DragMoveTo(3, 0, 7));
    EXPECT_EQ(Order(), "a b e c d f g h");
    // After a move the reference row becomes 3, so moving to 3 again changes nothing.
    EXPECT_FALSE(Model.DragMoveTo(3, 0, 7)) << "same row: nothing";
    EXPECT_FALSE(Model.DragEnd(true)) << "moved: no row menu";
    // DragEnd clears the moved state, so the next drag starts fresh.
    EXPECT_FALSE(Model.DragMoved());

    // At the last row in view the block goes one further (4 -> 6, not 5).
    Model.DragStart(4);
    // Row 5 is also the last row in view, so the block c d moves from rows 3 and 4 to rows 5 and
    // 6.
    EXPECT_TRUE(Model.DragMoveTo(5, 0, 5));
    EXPECT_EQ(Order(), "a b e f g c d h");
    Model.DragEnd(true);
    // At the top row in view (above row 0) likewise upwards.
    Model.DragStart(5);
    // Row 3 is the top row in view, so a step of -2 becomes -3 and c d return from rows 5 and 6 to
    // rows 2 and 3.
    EXPECT_TRUE(Model.DragMoveTo(3, 3, 6));
    EXPECT_EQ(Order(), "a b c d e f g h");
    Model.DragEnd(true);

    Model.DragStart(-1);
    EXPECT_FALSE(Model.DragMoveTo(3, 0, 7)) << "started over no row";
    EXPECT_TRUE(Model.DragEnd(true)) << "a right click without movement opens the menu";
    EXPECT_FALSE(Model.DragEnd(false));

    // With the first row at 0, 140 pixels at 14 per row hold rows 0 to 9. One more pixel does not
    // count row 10, but two do. Starting at 95, the result is clamped to row 99 of 100, and an
    // empty list gives -1.
    EXPECT_EQ(TPlaylistModel::LastVisibleRow(0, 140, 14, 100), 9);
    EXPECT_EQ(TPlaylistModel::LastVisibleRow(0, 141, 14, 100), 9);
    EXPECT_EQ(TPlaylistModel::LastVisibleRow(0, 142, 14, 100), 10);
    EXPECT_EQ(TPlaylistModel::LastVisibleRow(95, 140, 14, 100), 99);
    EXPECT_EQ(TPlaylistModel::LastVisibleRow(0, 140, 14, 0), -1);
}

TEST_F(PlaylistModelTest, AddFileToPlaylistByKind) {
    const QString song = File("music/A - One.mp3");
    File("music/noext");
    File("music/notes.txt");
    Link(song, "link.mp3");
    // A link whose target is missing; like the extensionless file, the text file and the absent
    // path below, it adds nothing.
    Link(Path("missing.mp3"), "dangling.mp3");
    // The list names its song by a path relative to the list's own folder.
    const QString list = File("list.m3u", "#EXTM3U\r\n#EXTINF:10,X - Y\r\nmusic/A - One.mp3\r\n");

    Model.AddFileToPlaylist(Path("link.mp3"));
    ASSERT_EQ(Model.Count(), 1);
    EXPECT_EQ(Model.ReturnPlItem(0)->Filename(), QFileInfo(song).canonicalFilePath())
        << "a link adds its target";
    Model.AddFileToPlaylist(Path("dangling.mp3"));
    Model.AddFileToPlaylist(Path("music/noext"));
    Model.AddFileToPlaylist(Path("music/notes.txt"));
    Model.AddFileToPlaylist(Path("nothing-here.mp3"));
    EXPECT_EQ(Model.Count(), 1);
    Model.AddFileToPlaylist(list);
    ASSERT_EQ(Model.Count(), 2);
    EXPECT_EQ(Model.ReturnPlItem(1)->Filename(), song) << "resolved against the list's folder";
    EXPECT_EQ(Model.ReturnPlItem(1)->fSongLenght, 10);
    // Of the three files in music, only the .mp3 is playable, so one row is added.
    Model.AddFileToPlaylist(Path("music"));
    EXPECT_EQ(Model.Count(), 3) << "a folder adds its playable files";
    // Found by its bytes, as the command line and drops give it.
    const QByteArray latin1 = QFile::encodeName(Path("caf")) + "\xE9.mp3";
    FILE* f = std::fopen(latin1.constData(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    Model.AddFileToPlaylist(FileNameFromBytes(latin1));
    ASSERT_EQ(Model.Count(), 4);
    EXPECT_EQ(FileNameBytes(Model.ReturnPlItem(3)->Filename()), latin1);
}

TEST_F(PlaylistModelTest, FoldersAddFilesBeforeSubFoldersAndPlaylistsFoundThere) {
    File("root/b.mp3");
    File("root/a.ogg");
    File("root/.hidden.mp3");
    File("root/cover.jpg");
    File("root/sub/c.flac");
    File("root/sub/deeper/d.mp3");
    File("root/.git/e.mp3");
    File("root/sub/list.pls", "[playlist]\nFile1=/elsewhere/x.mp3\nNumberOfEntries=1\n");
    // A link inside root points back to root, making a cycle under sub.
    Link(Path("root"), "root/sub/loop"); // a link back up must not loop for ever
    Model.SetAddSubFolders(false);
    // Without sub-folders, hidden files, cover.jpg and everything under sub or .git are skipped.
    EXPECT_TRUE(Model.AddFolder(Path("root")));
    QStringList names;
    for (pPlaylistItem e : Model.Items())
        names << e->Filename().mid(Path("root/").size());
    names.sort();
    EXPECT_EQ(names, (QStringList{"a.ogg", "b.mp3"}));

    Model.ClearPlaylist();
    Model.SetAddSubFolders(true);
    EXPECT_TRUE(Model.AddFolder(Path("root")));
    QStringList paths;
    for (pPlaylistItem e : Model.Items())
        paths << e->Filename().mid(Path("root/").size());
    // Five rows: a.ogg and b.mp3, sub/c.flac, sub/deeper/d.mp3, and /elsewhere/x.mp3 from
    // list.pls. The loop link and .git add nothing.
    ASSERT_EQ(paths.size(), 5) << paths.join(", ").toStdString();
    // The folder's own files come first, then each sub-folder's, depth first.
    EXPECT_EQ(QSet<QString>(paths.begin(), paths.begin() + 2), (QSet<QString>{"a.ogg", "b.mp3"}));
    EXPECT_TRUE(paths.indexOf("sub/c.flac") < paths.indexOf("sub/deeper/d.mp3"));
    bool fromList = false;
    for (pPlaylistItem e : Model.Items())
        fromList |= e->Filename() == "/elsewhere/x.mp3";
    EXPECT_TRUE(fromList) << "a playlist file in the folder has its entries appended";
    EXPECT_NE(Model.ReturnPlItem(0)->fDate, 0) << "stamps come from the scan";
}

TEST_F(PlaylistModelTest, AFolderScanCanBeStopped) {
    for (int i = 0; i < 50; ++i)
        File(QString("many/%1.mp3").arg(i));
    // The first call comes before any file; any later one stops the scan.
    Model.SetScanProgress([&](int found, const QString&) { return found == 0; });
    QSignalSpy started(&Model, &TPlaylistModel::FolderScanStarted);
    QSignalSpy finished(&Model, &TPlaylistModel::FolderScanFinished);
    const bool complete = Model.AddFolder(Path("many"));
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(finished.count(), 1);
    // Both outcomes are accepted because a scan may end before a second progress call is made.
    if (!complete)
        EXPECT_LT(Model.Count(), 50);
    else
        EXPECT_EQ(Model.Count(), 50) << "finished before the first progress call";
    // Returning false at the first call stops the scan before any file is added, and AddFolder
    // reports it incomplete.
    Model.SetScanProgress([](int, const QString&) { return false; });
    Model.ClearPlaylist();
    EXPECT_FALSE(Model.AddFolder(Path("many")));
    EXPECT_EQ(Model.Count(), 0);
}

TEST_F(PlaylistModelTest, ArchivesAddTheirPlayableMembers) {
    const QString zip = Zip("a.zip", {{"x/y.mp3", QByteArray(777, 'y')},
                                      {"notes.txt", "n"},
                                      {"list.pls", "p"},
                                      {"inner.zip", "z"},
                                      {"Q.M3U", "#EXTM3U"}});
    Model.AddFileToPlaylist(zip);
    QStringList paths;
    for (pPlaylistItem e : Model.Items())
        paths << e->Filename();
    // Only y.mp3 and Q.M3U become rows, the latter despite its upper-case extension; members
    // appear under the archive path followed by their inner path.
    EXPECT_EQ(paths, (QStringList{zip + "/x/y.mp3", zip + "/Q.M3U"}))
        << "the inner archive cannot open under its member path";
    const TPlaylistItem& e = *Model.ReturnPlItem(0);
    EXPECT_TRUE(e.fIsZip);
    // Size and date come from the member inside the archive, not from the archive file.
    EXPECT_EQ(e.fSize, 777);
    EXPECT_NE(e.fDate, 0);
    EXPECT_EQ(e.Extension(), ".mp3");
    // Nothing is written at broken.zip, so the path names no file.
    Model.AddFile(Path("broken.zip"));
    EXPECT_EQ(Model.Count(), 2) << "an archive that cannot be opened adds nothing";
}

TEST_F(PlaylistModelTest, ExtractedCopiesNeverMixUpArchives) {
    const QString one = Zip("one.zip", {{"cd/track.mp3", "first"}});
    const QString two = Zip("two.zip", {{"track.mp3", "second"}});
    TPlaylistItem a = MakeEntry("", "", one + "/cd/track.mp3");
    TPlaylistItem b = MakeEntry("", "", two + "/TRACK.mp3"); // members match without case
    a.fIsZip = b.fIsZip = true;
    const QString pa = ExtractZipTempFile(a);
    // The copy is named by the member's base name alone in TempFolder, so the same-named track.mp3
    // from both archives lands on one path.
    EXPECT_EQ(pa, TempFolder() + "track.mp3");
    EXPECT_EQ(ReadBytes(pa), "first");
    const QString pb = ExtractZipTempFile(b);
    EXPECT_EQ(ReadBytes(pb), "second");
    // After b overwrote that shared path, extracting a again rewrites it with a's bytes instead of
    // reusing the file on disk.
    EXPECT_EQ(ReadBytes(ExtractZipTempFile(a)), "first");
    TPlaylistItem gone = MakeEntry("", "", one + "/cd/none.mp3");
    // A leftover file sits where the missing member would be extracted; the failed extraction must
    // not leave it in place.
    WriteBytes(TempFolder() + "none.mp3", "stale");
    EXPECT_FALSE(QFile::exists(ExtractZipTempFile(gone))) << "no stale copy survives";
}

TEST_F(PlaylistModelTest, SaveAndOpenThroughTheModel) {
    Fill("a b c", 30);
    // A non-default flag, so SameEntry shows that the saved file carries it.
    Model.ReturnPlItem(1)->fShufflePlayed = true;
    const QString file = Path("Playlist.opl");
    std::vector<int> progress;
    ASSERT_TRUE(Model.SaveDaPlaylist(file, [&](int p) { progress.push_back(p); }).Ok());
    EXPECT_FALSE(progress.empty());
    TPlaylistModel loaded;
    // OpenDaPlaylist is called inside a locked update, and the rows appear once EndLockedUpdate is
    // called.
    ASSERT_TRUE(loaded.StartLockedUpdate());
    ASSERT_TRUE(loaded.OpenDaPlaylist(file).Ok());
    loaded.EndLockedUpdate(true);
    ASSERT_EQ(loaded.Count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(SameEntry(*loaded.ReturnPlItem(i), *Model.ReturnPlItem(i))) << i;
    // The total is rebuilt from the loaded lengths: 3 × 30.
    EXPECT_EQ(loaded.PlaylistTotalSeconds(), 90);

    QStringList shown;
    loaded.SetMessageHook([&](const QString& t) { shown << t; });
    WriteBytes(Path("bad.opl"), "nonsense");
    EXPECT_EQ(loaded.OpenDaPlaylist(Path("bad.opl")).Status, TPlaylistIOStatus::WrongFormat);
    EXPECT_EQ(shown, QStringList{"Wrong playlist format. Cannot load."});
    // A failed load leaves the existing rows in place.
    EXPECT_EQ(loaded.Count(), 3);
}

TEST_F(PlaylistModelTest, ViewSignalsOutsideAndResetInsideLockedUpdates) {
    QSignalSpy inserted(&Model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&Model, &QAbstractItemModel::modelReset);
    QSignalSpy total(&Model, &TPlaylistModel::TotalSecondsChanged);
    Fill("a b", 10);
    // Outside a locked update, each added row emits its own rowsInserted and TotalSecondsChanged.
    EXPECT_EQ(total.count(), 2);
    EXPECT_EQ(inserted.count(), 2);
    Model.StartLockedUpdate();
    Fill("c d e", 10);
    Model.EndLockedUpdate(false);
    EXPECT_EQ(inserted.count(), 2) << "no per-row signals inside a locked update";
    // Two earlier total signals plus one at the end, carrying 5 rows × 10 seconds.
    ASSERT_EQ(total.count(), 3) << "the total once, at the end";
    EXPECT_EQ(total.last()[0].toInt(), 50);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(Model.rowCount(), 5);
    EXPECT_EQ(Model.data(Model.index(0), Qt::DisplayRole).toString(), "a - t");
    // Row 9 does not exist in a 5-row model, so the role data is an empty QVariant.
    EXPECT_EQ(Model.data(Model.index(9), Qt::DisplayRole), QVariant());
    const quint64 before = Model.Generation();
    // EntryChanged raises Generation, giving observers a counter to detect changes to a row.
    Model.EntryChanged(1);
    EXPECT_GT(Model.Generation(), before);
}
