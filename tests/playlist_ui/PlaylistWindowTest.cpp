// The playlist window as the user meets it: parameters, drops, the closing save and the
// reload at start, the search panel, the counter and the window's settings.
#include "CommonProc.h"
#include "EditTags.h"
#include "IniFile.h"
#include "TPlaylist.h"
#include "TPlaylistView.h"
#include "WaitUntil.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <atomic>
#include <gtest/gtest.h>

namespace {
// The transport as the playlist sees it: records what the list asks of it.
class TFakeTransport : public TTransportControl {
public:
    // Each override only records the call or stores the flag, so a test can read back exactly what
    // the playlist asked of the transport.
    void PlayEntry(pPlaylistItem entry) override { Played.push_back(entry); }
    void PauseResume() override { ++PauseKeys; }
    bool IsRepeating() const override { return Repeat; }
    void RepeatIt(bool value) override { Repeat = value; }
    bool IsShuffling() const override { return Shuffle; }
    void ShuffleIt(bool value) override { Shuffle = value; }
    bool IsReversed() const override { return Reverse; }
    void ReverseIt(bool value) override { Reverse = value; }
    void EntryReleased(const TPlaylistItem* entry) override { Released.push_back(entry); }

    // Entries handed to PlayEntry, in call order.
    std::vector<pPlaylistItem> Played;
    // Records the playlist reported as freed, in the order reported.
    std::vector<const TPlaylistItem*> Released;
    bool Repeat = false, Shuffle = false, Reverse = false;
    // Number of PauseResume calls.
    int PauseKeys = 0;
};

class PlaylistWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Deletes the saved list and settings beside the application, so an earlier test's close
        // cannot shape this test's start.
        QFile::remove(AppDir + "Playlist.opl");
        QFile::remove(AppDir + "config.ini");
        ASSERT_TRUE(Media.isValid());
    }
    // Creates the file under the temporary folder, making any missing parent folders, and fills it
    // with a few bytes of text that are not audio. Returns the full path.
    QString MakeFile(const QString& rel) {
        const QString path = Media.filePath(rel);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not really audio");
        return path;
    }
    // File names of the rows in row order, the form most tests compare against.
    static QStringList Files(const TPlaylist& pl) {
        QStringList out;
        for (int r = 0; r < pl.Count(); ++r)
            out << pl.ReturnPlItem(r)->Filename();
        return out;
    }
    QTemporaryDir Media;
};

TEST_F(PlaylistWindow, ParametersArriveInOrderAndNoneIsLostDuringABulkChange) {
    const QString a = MakeFile("a.mp3");
    const QString c = MakeFile("dir/c.ogg");
    const QString b = MakeFile("Artist - b.mp3");
    const QString d = MakeFile("d.mp3");
    // The folder adds the file inside it and the missing file adds nothing, yet all four
    // parameters are kept in ReceivedParams. Four go in and three rows come out.
    TPlaylist pl({a, Media.filePath("dir"), b, Media.filePath("missing.mp3")});
    EXPECT_EQ(Files(pl), (QStringList{a, c, b}));
    EXPECT_EQ(pl.ReceivedParams.size(), 4);
    // The name "Artist - b" is split at the dash, and the spaces are kept on both sides.
    EXPECT_EQ(pl.ReturnPlItem(2)->Artist(), "Artist ");
    EXPECT_EQ(pl.ReturnPlItem(2)->Title(), " b");

    // A second start hands over a file while a bulk change runs: it waits for its end.
    ASSERT_TRUE(pl.StartLockedUpdate());
    // While the bulk change holds the list, both files wait, so the count stays at 3. After the
    // end and one pass of events they are appended in the order given, with a added a second time.
    pl.ProcessParam(d);
    pl.ProcessParam(a);
    EXPECT_EQ(pl.Count(), 3);
    pl.EndLockedUpdate(false);
    QApplication::processEvents();
    EXPECT_EQ(Files(pl), (QStringList{a, c, b, d, a}));
}

TEST_F(PlaylistWindow, DropsAddFilesFoldersAndUrlsAndAreRefusedDuringABulkChange) {
    const QString a = MakeFile("a.mp3");
    const QString x = MakeFile("folder/x.ogg");
    const QString y = MakeFile("folder/sub/y.mp3");
    MakeFile("folder/notes.txt");
    TPlaylist pl({});
    // Sends a drag-enter and then a drop with the same data to the target, which is the list's
    // viewport unless another is given. Reports whether the drop was accepted.
    auto drop = [&](const QList<QUrl>& urls, QWidget* target = nullptr) {
        if (!target) target = pl.lbPlaylist->viewport();
        QMimeData mime;
        mime.setUrls(urls);
        // As from the desktop: the drop goes to the widget that accepted the drag's entry.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent ev(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &ev);
        return ev.isAccepted();
    };
    EXPECT_TRUE(drop({QUrl::fromLocalFile(a), QUrl::fromLocalFile(Media.filePath("folder")),
                      QUrl("http://radio.example/stream.mp3"),
                      QUrl::fromLocalFile(Media.filePath("gone.mp3"))}));
    // The folder gives x and, from its subfolder, y, while notes.txt is left out. The link stays
    // as given and the missing file adds nothing.
    EXPECT_EQ(Files(pl), (QStringList{a, x, y, "http://radio.example/stream.mp3"}));
    // A link's title is its last path part without the extension.
    EXPECT_EQ(pl.ReturnPlItem(3)->Title(), "stream");

    ASSERT_TRUE(pl.StartLockedUpdate());
    // A refused drop adds nothing, not even after the bulk change ends.
    EXPECT_FALSE(drop({QUrl::fromLocalFile(a)}));
    pl.EndLockedUpdate(false);
    EXPECT_EQ(pl.Count(), 4);

    // Without "Add Subdirectories" a dropped folder gives its own files only.
    pl.FolderCheckbox->setChecked(false);
    // Only x is added, because y sits in the subfolder.
    drop({QUrl::fromLocalFile(Media.filePath("folder"))});
    EXPECT_EQ(pl.Count(), 5);
    EXPECT_EQ(pl.ReturnPlItem(4)->Filename(), x);

    // The title panel takes drops as well.
    EXPECT_TRUE(drop({QUrl::fromLocalFile(a)}, pl.TopPanel()));
    EXPECT_EQ(pl.Count(), 6);
}

TEST_F(PlaylistWindow, ClosingSavesTheListAndTheCurrentEntryAndStartReloadsThem) {
    const QString a = MakeFile("a.mp3"), b = MakeFile("b.mp3"), c = MakeFile("c.ogg");
    {
        TFakeTransport transport;
        // The transport is handed over so the close can report each freed record to it.
        TPlaylist pl({a, b, c}, &transport);
        pl.ReturnPlItem(1)->SetArtist("Edited");
        pl.ReturnPlItem(1)->fHaveTag = true;
        pl.SetPlindex(1);
        // The expected release order is last row first, the order in which the close frees the
        // records.
        const std::vector<const TPlaylistItem*> rows{pl.ReturnPlItem(2), pl.ReturnPlItem(1),
                                                     pl.ReturnPlItem(0)};
        EXPECT_TRUE(pl.FormCloseQuery());
        EXPECT_EQ(pl.Count(), 0);
        // Every freed record was reported before it went, so the transport can let go of it.
        EXPECT_EQ(transport.Released, rows);
        // A second close at shutdown must not overwrite the saved list with the empty one.
        EXPECT_TRUE(pl.FormCloseQuery());
    }
    // The stored current entry is row 1, so the default -5 must not come back.
    EXPECT_EQ(ConfigIni().ReadInteger("Playlist", "CurrentSong", -5), 1);
    TPlaylist again({});
    EXPECT_EQ(Files(again), (QStringList{a, b, c}));
    EXPECT_EQ(again.Plindex(), 1);
    EXPECT_EQ(again.ItemIndex(), 1);
    EXPECT_EQ(again.ReturnPlItem(1)->Artist(), "Edited");
    // After the reload, row 1 is the current entry and the item index, and it is selected.
    EXPECT_TRUE(again.Model()->IsSelected(1));
}

TEST_F(PlaylistWindow, AStoredCurrentEntryBeyondTheListGivesNone) {
    const QString a = MakeFile("a.mp3");
    {
        TPlaylist pl({a});
        pl.FormCloseQuery();
    }
    TIniFile ini = ConfigIni();
    // Points the stored current entry past the single saved row.
    ini.WriteInteger("Playlist", "CurrentSong", 9);
    TPlaylist again({});
    EXPECT_EQ(again.Count(), 1);
    EXPECT_EQ(again.Plindex(), -1);
}

TEST_F(PlaylistWindow, SearchPanelFindsStepsAndWrapsAndFollowsListChanges) {
    // Names run from Track01 to Track20, so row r holds track number r + 1.
    QStringList names;
    for (int i = 1; i <= 20; ++i)
        names << MakeFile(QString("Band - Track%1.mp3").arg(i, 2, 10, QChar('0')));
    TPlaylist pl(names);
    pl.show();
    pl.ShowSearchBox(true);
    EXPECT_TRUE(pl.SearchEngine->isVisible());
    EXPECT_TRUE(pl.chbSearchPlaylist->isChecked());
    EXPECT_EQ(pl.SearchCounter->text(), "0/0");
    EXPECT_FALSE(pl.btnSearchNext->isEnabled());

    // The match ignores case and gives ten hits, rows 9 to 18. The first hit becomes the item
    // index and the only selected row.
    pl.SearchBox->setText("TRACK1"); // Track10 ... Track19
    EXPECT_EQ(pl.SearchCounter->text(), "1/10");
    EXPECT_TRUE(pl.btnSearchNext->isEnabled());
    EXPECT_EQ(pl.ItemIndex(), 9);
    EXPECT_EQ(pl.Model()->SelectedRows(), std::vector<int>{9});
    // Stepping back from the first hit wraps to the last, and stepping on from there wraps to the
    // first.
    pl.btnSearchPrevious->click();
    EXPECT_EQ(pl.SearchCounter->text(), "10/10");
    EXPECT_EQ(pl.ItemIndex(), 18);
    pl.btnSearchNext->click();
    EXPECT_EQ(pl.SearchCounter->text(), "1/10");

    pl.SearchBox->setText("7");
    EXPECT_EQ(pl.Search().SearchSubList().Count(), 2); // Track07 and Track17
    // This text matches no name, so the counter falls back to 0/0.
    pl.SearchBox->setText("$7");
    EXPECT_EQ(pl.SearchCounter->text(), "0/0");

    // Removing rows rebuilds the hits on the new row numbers.
    pl.SearchBox->setText("track2");
    EXPECT_EQ(pl.SearchCounter->text(), "1/1");
    EXPECT_EQ(pl.ItemIndex(), 19);
    pl.Model()->SetSelected(19, false);
    // Only row 0 is selected and removed, so Track20 moves from row 19 to row 18 and the hit
    // follows it.
    pl.Model()->SetSelected(0, true);
    ASSERT_TRUE(pl.RemoveSelected());
    EXPECT_EQ(pl.SearchCounter->text(), "1/1");
    EXPECT_EQ(pl.ItemIndex(), 18);

    pl.SearchPlaylistClose->click();
    EXPECT_FALSE(pl.SearchEngine->isVisible());
    EXPECT_FALSE(pl.chbSearchPlaylist->isChecked());
}

TEST_F(PlaylistWindow, CounterShowsPositionOrTotalTimeAndAClickSwitches) {
    TPlaylist pl({});
    // A five-digit position and total, both zero while there are no rows.
    EXPECT_EQ(pl.TotalSongLb->text(), "00000 of 00000");
    // The lengths are 3661 s (1 h 1 min 1 s) and 86400 s (one day).
    pl.Model()->AddItemToListBox("A", "T", {}, {}, {}, {}, "/x/a.mp3", ".mp3", 3600 + 60 + 1, 1, 1,
                                 false, true, false);
    pl.Model()->AddItemToListBox("B", "U", {}, {}, {}, {}, "/x/b.mp3", ".mp3", 86400, 1, 1, false,
                                 true, false);
    // The position shown is the item index plus one, so row 1 reads 00002.
    pl.SetItemIndex(1);
    // The counter follows the list by itself, and no timer runs once it has.
    const auto settlesOn = [&](const char* text) {
        return WaitUntil(
            [&] { return pl.TotalSongLb->text() == text && !pl.TimerCounter->isActive(); },
            std::chrono::milliseconds(3000));
    };
    EXPECT_TRUE(settlesOn("00002 of 00002")) << pl.TotalSongLb->text().toStdString();
    pl.Model()->AddItemToListBox("C", "V", {}, {}, {}, {}, "/x/c.mp3", ".mp3", 0, 1, 1, false,
                                 true, false);
    EXPECT_TRUE(settlesOn("00002 of 00003")) << pl.TotalSongLb->text().toStdString();
    QMouseEvent click(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
    // A click switches to total time. 3661 + 86400 + 0 = 90061 s, which is shown as one day and
    // 01:01:01.
    QApplication::sendEvent(pl.TotalSongLb, &click);
    EXPECT_EQ(pl.TotalTimeSongs(), 1);
    EXPECT_EQ(pl.TotalSongLb->text(), "Time [01 day(s) 01:01:01]");
}

TEST_F(PlaylistWindow, SettingsAreReadWithTheirLimitsAndWrittenAtClose) {
    {
        TIniFile ini = ConfigIni();
        // Format 7 and TotalTimeSongs 5 lie outside what the window keeps, as the reads below
        // show.
        ini.WriteInteger("Playlist", "Format", 7);
        ini.WriteInteger("Playlist", "TotalTimeSongs", 5);
        ini.WriteBool("Playlist", "Counter", false);
        ini.WriteBool("Playlist", "Repeat", true);
        ini.WriteBool("Playlist", "Reverse", true);
        ini.WriteBool("Playlist", "Add SubFolder", false);
        ini.WriteBool("Playlist", "ShowSearchEngine", true);
    }
    TPlaylist pl({});
    // Format 7 is read as 2, the artist-title display, and TotalTimeSongs 5 is read as 0.
    EXPECT_EQ(pl.DisplayFormat(), 2);
    EXPECT_TRUE(pl.ShowArtistTitle1->isChecked());
    EXPECT_EQ(pl.TotalTimeSongs(), 0);
    EXPECT_FALSE(pl.CounterChk->isChecked());
    // The stored counter setting reaches the row painter as well as the menu item.
    EXPECT_FALSE(pl.lbPlaylist->RowPainter().Counter);
    EXPECT_TRUE(pl.chbRepeatPlayList->isChecked());
    // No shuffle value was written, and shuffle reads as off.
    EXPECT_FALSE(pl.chbRandPlayList->isChecked());
    EXPECT_TRUE(pl.chbRevPlayList->isChecked());
    EXPECT_FALSE(pl.FolderCheckbox->isChecked());
    EXPECT_FALSE(pl.Model()->AddSubFoldersChecked());
    EXPECT_TRUE(pl.SearchBoxShown());

    pl.ShowFilenames1->trigger();
    EXPECT_EQ(pl.DisplayFormat(), 1);
    EXPECT_FALSE(pl.ShowArtistTitle1->isChecked());
    // Each trigger flips its value, so the counter and the subfolder setting both go from off to
    // on.
    pl.CounterChk->trigger();
    pl.FolderCheckbox->trigger();
    pl.SetTotalTimeSongs(1);
    pl.ShowSearchBox(false);
    pl.resize(520, 300);
    pl.FormCloseQuery();

    const TIniFile ini = ConfigIni();
    EXPECT_EQ(ini.ReadInteger("Playlist", "Format", -1), 1);
    EXPECT_EQ(ini.ReadInteger("Playlist", "TotalTimeSongs", -1), 1);
    EXPECT_TRUE(ini.ReadBool("Playlist", "Counter", false));
    EXPECT_TRUE(ini.ReadBool("Playlist", "Add SubFolder", false));
    EXPECT_FALSE(ini.ReadBool("Playlist", "ShowSearchEngine", true));
    EXPECT_TRUE(ini.ReadBool("Playlist", "Reverse", false));
    EXPECT_EQ(ini.ReadInteger("Playlist", "Width", 0), 520);
    EXPECT_EQ(ini.ReadInteger("Playlist", "Height", 0), 300);
    // The list is empty at close, so there is no current entry and -1 is written.
    EXPECT_EQ(ini.ReadInteger("Playlist", "CurrentSong", 5), -1);
}

TEST_F(PlaylistWindow, CommandsReachTheTransportAndTheTransportReachesTheList) {
    const QString a = MakeFile("a.mp3"), b = MakeFile("b.mp3");
    {
        TIniFile ini = ConfigIni();
        ini.WriteBool("Playlist", "Reverse", true);
    }
    TFakeTransport transport;
    TPlaylist pl({a, b}, &transport);
    EXPECT_TRUE(transport.Reverse) << "the stored reverse mode is handed over at start";
    pl.chbRevPlayList->trigger();
    EXPECT_FALSE(transport.Reverse);
    pl.chbRepeatPlayList->trigger();
    EXPECT_TRUE(transport.Repeat);
    EXPECT_TRUE(pl.chbRepeatPlayList->isChecked());
    // Two triggers turn shuffle on and back off, which leaves the transport and the box both off.
    pl.chbRandPlayList->trigger();
    pl.chbRandPlayList->trigger();
    EXPECT_FALSE(transport.Shuffle);
    EXPECT_FALSE(pl.chbRandPlayList->isChecked());

    // A double click plays the item-index row as the current one.
    pl.SetItemIndex(1);
    // PlayItemIndex makes the item-index row current and hands that one record to the transport.
    pl.PlayItemIndex();
    EXPECT_EQ(pl.Plindex(), 1);
    EXPECT_EQ(transport.Played, std::vector<pPlaylistItem>{pl.ReturnPlItem(1)});

    // The other way: what the transport asks of the list.
    TTransportPlaylist& port = pl.TransportPort();
    EXPECT_EQ(port.Count(), 2);
    // Select and Deselect act on the item index, and a row outside the list is ignored.
    port.Select(0);
    EXPECT_EQ(port.SelectedIndex(), 0);
    EXPECT_EQ(pl.ItemIndex(), 0);
    port.Deselect(0);
    EXPECT_EQ(port.SelectedIndex(), -1);
    port.Select(7); // outside: nothing changes
    EXPECT_EQ(port.SelectedIndex(), -1);
    EXPECT_EQ(port.Item(1), pl.ReturnPlItem(1));
    // Item gives null past the last row.
    EXPECT_EQ(port.Item(2), nullptr);
    // These set the boxes from the transport's side.
    port.ShowShuffle(true);
    EXPECT_TRUE(pl.chbRandPlayList->isChecked());
    port.ShowRepeat(false);
    EXPECT_FALSE(pl.chbRepeatPlayList->isChecked());

    // Removing the playing row tells the transport which record goes.
    const TPlaylistItem* first = pl.ReturnPlItem(0);
    // RemoveRow reports the removed record to the transport.
    pl.Model()->RemoveRow(0);
    ASSERT_FALSE(transport.Released.empty());
    EXPECT_EQ(transport.Released.back(), first);
}

TEST_F(PlaylistWindow, RightButtonDragMovesTheBlockAndAClickWithoutMovingOpensTheRowMenu) {
    QStringList names;
    for (int i = 0; i < 6; ++i)
        names << MakeFile(QString("f%1.mp3").arg(i));
    TPlaylist pl(names);
    pl.resize(400, 400);
    pl.show();
    QWidget* vp = pl.lbPlaylist->viewport();
    const int h = pl.lbPlaylist->RowHeight();
    // Builds a mouse event at the vertical middle of the given row, maps its global position from
    // the viewport, and sends it straight to the viewport.
    auto send = [&](QEvent::Type type, int row, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF at(10, row * h + h / 2);
        QMouseEvent ev(type, at, vp->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(vp, &ev);
    };
    // Row 1 is current, and rows 1 and 2 form the selected block.
    pl.SetPlindex(1);
    pl.Model()->ClearSelection();
    pl.Model()->SetSelected(1, true);
    pl.Model()->SetSelected(2, true);
    QSignalSpy menu(pl.lbPlaylist, &TPlaylistView::RowMenuRequested);
    // Dragging with the right button from row 1 to row 3 moves the block two rows down, giving f0,
    // f3, f4, f1, f2, f5.
    send(QEvent::MouseButtonPress, 1, Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseMove, 2, Qt::NoButton, Qt::RightButton);
    send(QEvent::MouseMove, 3, Qt::NoButton, Qt::RightButton);
    send(QEvent::MouseButtonRelease, 3, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(menu.count(), 0);
    EXPECT_EQ(Files(pl), (QStringList{names[0], names[3], names[4], names[1], names[2], names[5]}));
    EXPECT_EQ(pl.Plindex(), 3); // the same entry stays current

    // A press and release on the same row, with no move between, asks for the row menu once.
    send(QEvent::MouseButtonPress, 0, Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseButtonRelease, 0, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(menu.count(), 1);
    // Hides the menu so it does not stay open.
    pl.PopupMenu1->hide();
}

TEST_F(PlaylistWindow, DrawingRowsHasTheInstalledReaderFillThemAndTheTotal) {
    const QString a = MakeFile("a.mp3"), b = MakeFile("b.ogg");
    TPlaylist pl({a, b});
    std::atomic_int calls{0};
    // Each read counts itself and returns 61 s, the artist "Reader" and the file's base name as
    // title.
    pl.SetTagReader([&calls](const QString& path) -> std::optional<TTagReadResult> {
        ++calls;
        TTagReadResult r;
        r.Seconds = 61;
        r.Artist = "Reader";
        r.Title = QFileInfo(path).completeBaseName();
        return r;
    });
    // In total-time mode the counter shows 2 × 61 = 122 s as 00:02:02 once both rows are read.
    pl.SetTotalTimeSongs(1);
    pl.show();
    pl.lbPlaylist->viewport()->update();
    ASSERT_TRUE(WaitUntil([&] { return pl.ReturnPlItem(1)->fHaveTag; }, std::chrono::seconds(3)));
    EXPECT_EQ(pl.ReturnPlItem(0)->Artist(), "Reader");
    EXPECT_EQ(pl.ReturnPlItem(1)->Title(), "b");
    EXPECT_EQ(pl.ReturnPlItem(1)->fSongLenght, 61);
    EXPECT_TRUE(WaitUntil([&] { return pl.TotalSongLb->text() == "Time [00:02:02]"; }, std::chrono::seconds(3)))
        << pl.TotalSongLb->text().toStdString();
    EXPECT_EQ(calls.load(), 2); // read once each; drawing again reads nothing
    pl.lbPlaylist->viewport()->repaint();
    // The condition never holds, so this only lets 500 ms pass before the reads are counted again.
    WaitUntil([] { return false; }, std::chrono::milliseconds(500)); // no further reads come
    EXPECT_EQ(calls.load(), 2);
}

TEST_F(PlaylistWindow, AFolderAddedAndSortedAtOnceSortsByTagsAndSavesThem) {
    // Names guess the reverse of the tags' order; the list is never drawn, so only the read
    // before the sort and the save can supply the tags.
    for (int i = 1; i <= 12; ++i)
        MakeFile(QString("album/%1 - Song.mp3").arg(QChar('a' + i)));
    TPlaylist pl({});
    // The files are named b to m ('a' + 1 to 'a' + 12). Seconds are 100 plus the first letter's
    // code, and the artist letter mirrors it from z: b gives 198 s and Artist y, and m gives
    // Artist n.
    pl.SetTagReader([](const QString& path) -> std::optional<TTagReadResult> {
        const QChar c = QFileInfo(path).fileName().at(0);
        TTagReadResult r;
        r.Seconds = 100 + c.unicode();
        r.Artist = QString("Artist %1").arg(QChar('z' - (c.unicode() - 'a')));
        r.Title = "Song";
        return r;
    });
    // Rows come in name order, with b first.
    ASSERT_TRUE(pl.AddFolderLocked(Media.filePath("album")));
    ASSERT_EQ(pl.Count(), 12);
    EXPECT_TRUE(pl.ReturnPlItem(0)->Filename().endsWith("/b - Song.mp3")) << "name order";

    QSignalSpy sorted(pl.Model(), &TPlaylistModel::ReorderFinished);
    ASSERT_TRUE(pl.StartReorder(rtSort, stArtist));
    // The sort runs as a job, and waiting up to 5 s for ReorderFinished lets its result arrive.
    ASSERT_TRUE(sorted.wait(5000));
    QStringList artists;
    for (int r = 0; r < pl.Count(); ++r)
        artists << pl.ReturnPlItem(r)->Artist();
    QStringList want = artists;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(artists, want);
    // Ascending artist order puts m's Artist n first and b's Artist y last.
    EXPECT_EQ(artists.first(), "Artist n");
    EXPECT_FALSE(pl.AddFileBox->isVisibleTo(&pl)) << "the reading box is gone";
    EXPECT_FALSE(pl.SomethingInAction());

    // A list added afresh is saved with what its files' tags say.
    const QString m3u = Media.filePath("out.m3u");
    // Cleared and added again, the list is saved without being sorted or drawn.
    ASSERT_TRUE(pl.ClearPlaylist());
    ASSERT_TRUE(pl.AddFolderLocked(Media.filePath("album")));
    ASSERT_TRUE(pl.SaveDaPlaylist(m3u));
    QFile f(m3u);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_EQ(text.count("#EXTINF:"), 12);
    EXPECT_FALSE(text.contains("#EXTINF:0,")) << text.toStdString();
    // The file b gives 198 s and Artist y, so its line reads 198,Artist y - Song.
    EXPECT_TRUE(text.contains("#EXTINF:198,Artist y - Song")) << text.toStdString();
}

TEST_F(PlaylistWindow, EscInTheSearchBoxClosesThePanelAndEnterStillSearches) {
    TPlaylist pl({MakeFile("one.mp3"), MakeFile("two.mp3")});
    pl.show();
    pl.ShowSearchBox(true);
    pl.SearchBox->setText("mp3");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(pl.SearchBox, &enter);
    EXPECT_TRUE(pl.SearchBoxShown()) << "Enter searches on";
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(pl.SearchBox, &esc);
    EXPECT_FALSE(pl.SearchBoxShown());
    EXPECT_FALSE(pl.SearchEngine->isVisible());
}

TEST_F(PlaylistWindow, SpacePausesFromTheListAndTypesASpaceInTheSearchBox) {
    TFakeTransport transport;
    TPlaylist pl({MakeFile("one.mp3"), MakeFile("two.mp3")}, &transport);
    pl.show();
    pl.activateWindow();
    // Key clicks need the window to be active, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pl));
    pl.lbPlaylist->setFocus();
    pl.SetItemIndex(0);
    // Space on the list calls PauseResume each time and leaves the item index and the played
    // entries alone.
    QTest::keyClick(pl.lbPlaylist, Qt::Key_Space);
    EXPECT_EQ(transport.PauseKeys, 1);
    QTest::keyClick(pl.lbPlaylist, Qt::Key_Space);
    EXPECT_EQ(transport.PauseKeys, 2);
    EXPECT_EQ(pl.ItemIndex(), 0) << "the key does not move in the list";
    EXPECT_TRUE(transport.Played.empty());

    pl.ShowSearchBox(true);
    // Opening the panel puts focus in the search box, so the typed space lands in the text.
    ASSERT_TRUE(pl.SearchBox->hasFocus());
    QTest::keyClicks(pl.SearchBox, "two mp3");
    EXPECT_EQ(pl.SearchBox->text(), "two mp3");
    EXPECT_EQ(transport.PauseKeys, 2) << "a text box keeps the key";
}

TEST_F(PlaylistWindow, TheTagEditorOpensOverTheListNamesItsFileAndASaveShowsInTheRow) {
    const QString path = MakeFile("Old Artist - Old Title.mp3");
    TPlaylist pl({path});
    QStringList messages;
    pl.OnShowMessage = [&messages](const QString& text) { messages << text; };
    // The window is centred on the primary screen's free area, which leaves the editor room on
    // every side.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QRect middle(QPoint(), pl.size());
    middle.moveCenter(screen.center());
    pl.move(middle.topLeft());
    pl.show();
    pl.lbPlaylist->viewport()->repaint();
    // Waits until drawing has read the row's tags.
    ASSERT_TRUE(WaitUntil([&] { return pl.ReturnPlItem(0)->fHaveTag; }, std::chrono::seconds(3)));
    // The text the row painter draws for row 0.
    const auto rowText = [&pl] {
        return pl.lbPlaylist->RowPainter().DisplayText(*pl.ReturnPlItem(0), 0);
    };
    ASSERT_FALSE(rowText().contains("New Title"));

    pl.SetItemIndex(0);
    pl.IDTagsShw->trigger();
    auto* editor = pl.findChild<TEditTags*>();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->Caption(), "Tags Editor - Old Artist - Old Title.mp3");
    EXPECT_TRUE(editor->windowTitle().endsWith(" - Old Artist - Old Title.mp3"));
    // The centres must lie within 2 px of each other, and the editor must fit on the screen.
    const QRect placed = editor->frameGeometry();
    EXPECT_TRUE(placed.contains(pl.frameGeometry().center()))
        << "over the playlist window, not at the screen's corner";
    EXPECT_LE((placed.center() - pl.frameGeometry().center()).manhattanLength(), 2)
        << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
    EXPECT_TRUE(screen.contains(placed));

    // Fills the editor's fields, found by object name, and saves.
    editor->findChild<QLineEdit*>("Artist2")->setText("New Artist");
    editor->findChild<QLineEdit*>("Title2")->setText("New Title");
    editor->findChild<QPushButton*>("SaveTag2")->click();
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.last(), "Tag succesfully saved!");
    // At once, without the entry being played or the list scrolled.
    EXPECT_TRUE(pl.ReturnPlItem(0)->fHaveTag);
    EXPECT_EQ(pl.ReturnPlItem(0)->Artist(), "New Artist");
    EXPECT_EQ(pl.ReturnPlItem(0)->Title(), "New Title");
    EXPECT_TRUE(rowText().contains("New Artist - New Title")) << rowText().toStdString();

    // Opened again from a list at the screen's corner, it stays whole on the screen.
    editor->hide();
    // Puts the list's bottom-right corner on the screen's, so an editor centred over the list
    // would stick out.
    pl.move(screen.right() - pl.width() + 1, screen.bottom() - pl.height() + 1);
    pl.IDTagsShw->trigger();
    EXPECT_TRUE(screen.contains(editor->frameGeometry()))
        << editor->frameGeometry().x() << "," << editor->frameGeometry().y();
    // Shifted back onto the screen, the editor still overlaps the list.
    EXPECT_TRUE(editor->frameGeometry().intersects(pl.frameGeometry()));
}

TEST(PlaylistWindowNames, ATypedPlaylistExtensionBeatsTheFilters) {
    const struct {
        const char* Chosen;
        int Filter;
        const char* Saved;
    } cases[] = {
        {"/m/saved.m3u", 1, "/m/saved.m3u"},       // typed M3U under the OPL filter
        {"/m/saved.PLS", 3, "/m/saved.PLS"},       // any case
        {"/m/list.opl", 1, "/m/list.opl"},         // the filter's own: not doubled
        {"/m/list", 1, "/m/list.opl"},             // nothing typed: the filter decides
        {"/m/list", 2, "/m/list.pls"},
        {"/m/list", 3, "/m/list.m3u"},
        {"/m/live.mp3", 3, "/m/live.mp3.m3u"},     // not a playlist extension
        {"/m/dir.m3u/list", 2, "/m/dir.m3u/list.pls"}, // only the file's own name counts
        {"/m/.m3u", 1, "/m/.m3u.opl"},             // a hidden name, no extension
        {"/m/list", 0, "/m/list"},                 // no filter known
    };
    // The filters as used here: 1 adds .opl, 2 adds .pls, 3 adds .m3u, and 0 leaves the name as
    // typed.
    for (const auto& c : cases)
        EXPECT_EQ(TPlaylist::SavePlaylistName(c.Chosen, c.Filter), c.Saved)
            << c.Chosen << " filter " << c.Filter;
}
} // namespace
