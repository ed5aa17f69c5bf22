/*
 * Drives a media library window through Google Test cases: adding tagged rows, searching, saving
 * and reloading its list and column layout, folder scans with a stop or a close, drops, band
 * heights, full screen and a language change. Each test builds a TMediaLibrary, acts on it through
 * its public calls or through child widgets found by object name, and checks the model, the header
 * and the widgets. The tests share the program's data folder (AppDir), so the saved Medialib.opl
 * and the Playlists folder carry over between library instances, and tests that count rows first
 * remove that file. Most tests end with FormCloseQuery, which saves the list and layout for the
 * next instance.
 */
#include "AppPaths.h"
#include "BandPanel.h"
#include "IniFile.h"
#include "LibraryColumns.h"
#include "Languages.h"
#include "LibraryStore.h"
#include "TMediaLibrary.h"
#include "BrowserTab.h"
#include "AudioFixtures.h"
#include "WaitUntil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QDir>
#include <QDropEvent>
#include <QFileSystemModel>
#include <QMimeData>
#include <QTreeView>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTableView>
#include <QTabWidget>
#include <QMouseEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {
// Builds a complete entry, with every tag filled and a file name made from artist and title, so
// rows can be added without files on disk. len is the length in seconds, as the 4500 to [01:15:00]
// check below shows.
TPlaylistItem Tagged(const QString& artist, const QString& title, const QString& genre, int len) {
    TPlaylistItem e;
    e.SetArtist(artist);
    e.SetTitle(title);
    e.SetAlbum("Album of " + artist);
    e.SetGenre(genre);
    e.SetYear("2001");
    e.SetTrack("4");
    e.SetFilename("/music/" + artist + "/" + title + ".mp3");
    e.SetExtension(".mp3");
    e.fSongLenght = len;
    e.fSize = 3000000;
    e.fDate = 0x52A40000;
    e.fHaveTag = true;
    return e;
}

// Saves a picture of the widget alone as library-NAME.png in the folder named by ORVESSA_SHOTS;
// without that variable it does nothing, so normal runs write no files.
void Shot(QWidget& w, const char* name) {
    const QByteArray dir = qgetenv("ORVESSA_SHOTS");
    if (dir.isEmpty()) return;
    w.grab().save(QString::fromUtf8(dir) + "/library-" + name + ".png");
}
} // namespace

TEST(MediaLibraryWindow, TransfersSearchAndRestartKeepRowsAndLayout) {
    // Starts from no saved library, so the first window opens empty and the row counts below are
    // exact.
    QFile::remove(AppDir + "Medialib.opl");
    {
        TMediaLibrary lib;
        lib.resize(1000, 400);
        lib.show();
        // What the playlist's "Add to Media Library" hands over arrives whole.
        lib.AddItemToListView(Tagged("Nina", "Blue Song", "Jazz", 200));
        lib.AddItemToListView(Tagged("Rex", "Loud One", "Hard Rock", 4500));
        lib.AddItemToListView(Tagged("Ada", "Quiet", "Folk", 61));
        lib.AddItemToListView(Tagged("Bo", "Another Rock", "Rock", 100));
        QAbstractItemModel* m = lib.List()->model();
        ASSERT_EQ(m->rowCount(), 4);
        EXPECT_EQ(m->index(1, lcArtist).data().toString(), "Rex");
        // Row 1 is the 4500-second entry: 4500 / 3600 gives 1 hour and the remaining 900 seconds
        // give 15 minutes, hence [01:15:00].
        EXPECT_EQ(m->index(1, lcLength).data().toString(), "[01:15:00]");
        EXPECT_EQ(m->index(3, lcIndex).data().toString(), "4");
        // With nothing selected the first number is zero; the second is the row count.
        EXPECT_EQ(lib.CounterText(), "00000 of 00004");
        Shot(lib, "rows");

        // Search by genre: rows 1, 3, then 1 again.
        EXPECT_EQ(lib.FindListViewItem("rock", 6), 1);
        // Type 6 matches part of the Genre text regardless of case: "rock" finds "Hard Rock" in
        // row 1 and "Rock" in row 3, and the search after the last match wraps back to row 1.
        EXPECT_EQ(lib.FindListViewItem("rock", 6), 3);
        // Each search replaces the selection rather than adding to it.
        EXPECT_EQ(lib.List()->selectionModel()->selectedRows().size(), 1);
        EXPECT_EQ(lib.FindListViewItem("rock", 6), 1);
        // Row 1 selected reads 00002, so the first number is the selected row counted from one.
        EXPECT_EQ(lib.CounterText(), "00002 of 00004");
        // The label follows the selection by itself; nothing ticks once it has.
        auto* counter = lib.findChild<QLabel*>("CounterLabel");
        ASSERT_NE(counter, nullptr);
        // The label is checked apart from CounterText, waiting up to three seconds for it to catch
        // up.
        EXPECT_TRUE(WaitUntil([&] { return counter->text() == "00002 of 00004"; },
                              std::chrono::milliseconds(3000)))
            << counter->text().toStdString();
        // Any repeating timer still running fails here with its interval shown; the label must
        // change with the selection, not by polling.
        for (QTimer* t : lib.findChildren<QTimer*>())
            EXPECT_FALSE(t->isActive() && !t->isSingleShot()) << t->interval();
        lib.ShowSearch();
        Shot(lib, "search");

        // Hide "Album", move "Title" before "Artist"; both survive the restart.
        QHeaderView* h = lib.List()->horizontalHeader();
        h->setSectionHidden(lcAlbum, true);
        // Title goes to visual place 1, right after the Index column and ahead of Artist.
        h->moveSection(h->visualIndex(lcTitle), 1);
        // The Index column cannot leave the first place.
        h->moveSection(0, 3);
        EXPECT_EQ(h->visualIndex(0), 0);
        // The close must be allowed; it writes Medialib.opl with the rows and the header layout.
        EXPECT_TRUE(lib.FormCloseQuery());
    }
    ASSERT_TRUE(QFile::exists(AppDir + "Medialib.opl"));
    // This second window is the restart: rows and layout are read back at construction, before it
    // is shown.
    TMediaLibrary again;
    QAbstractItemModel* m = again.List()->model();
    ASSERT_EQ(m->rowCount(), 4);
    // Rows keep their order: the third entry added is still row 2.
    EXPECT_EQ(m->index(2, lcTitle).data().toString(), "Quiet");
    QHeaderView* h = again.List()->horizontalHeader();
    EXPECT_TRUE(h->isSectionHidden(lcAlbum));
    EXPECT_EQ(h->visualIndex(lcTitle), 1);
    EXPECT_EQ(h->visualIndex(0), 0);
    again.resize(1000, 400);
    again.show();
    Shot(again, "restarted");
    // Removing all leaves the empty list, and the next close saves it empty.
    again.ClearSelected(true);
    EXPECT_EQ(m->rowCount(), 0);
    EXPECT_EQ(again.CounterText(), "00000 of 00000");
    // The close now writes the empty list over the saved one.
    EXPECT_TRUE(again.FormCloseQuery());
}

TEST(MediaLibraryWindow, SavedPlaylistButtons) {
    TMediaLibrary lib;
    lib.AddItemToListView(Tagged("Nina", "Blue Song", "Jazz", 200));
    // Names already present, which may include playlists saved by earlier tests in the same data
    // folder.
    const QStringList before = lib.PlaylistButtonNames();
    // A non-empty return is an error message: an empty name and a name with a path step are both
    // refused.
    EXPECT_FALSE(lib.SaveInternalPlaylist("").isEmpty());
    EXPECT_FALSE(lib.SaveInternalPlaylist("../escape").isEmpty());
    // The refused "../escape" wrote nothing outside the Playlists folder and added no button.
    EXPECT_FALSE(QFile::exists(AppDir + "escape.opl"));
    EXPECT_EQ(lib.PlaylistButtonNames(), before);
    // Dots and spaces are allowed in a name; an empty return means success.
    EXPECT_TRUE(lib.SaveInternalPlaylist("best.of 2024").isEmpty());
    // Saving under an existing name overwrites the file and keeps the one button.
    EXPECT_TRUE(lib.SaveInternalPlaylist("best.of 2024").isEmpty()); // replaced, one button
    EXPECT_EQ(lib.PlaylistButtonNames().count("best.of 2024"), 1);
    EXPECT_TRUE(QFile::exists(AppDir + "Playlists/best.of 2024.opl"));
    // Opening it appends its entries; twice appends twice.
    lib.OpenDaMediaLibrary(AppDir + "Playlists/best.of 2024.opl");
    lib.OpenDaMediaLibrary(AppDir + "Playlists/best.of 2024.opl");
    // One row from the start plus one per opening: 1 + 1 + 1 = 3.
    EXPECT_EQ(lib.List()->model()->rowCount(), 3);
    Shot(lib, "saved-playlists");
}

namespace {
// Folders a/, b/, c/ with two MP3 names each (contents do not matter to a folder add).
QString MakeTree(const QTemporaryDir& dir) {
    // Each file holds one byte; three folders of two names give six files for a folder add to
    // find.
    for (const char* folder : {"a", "b", "c"}) {
        QDir(dir.path()).mkpath(folder);
        for (const char* name : {"1.mp3", "2.mp3"}) {
            QFile f(dir.filePath(QString(folder) + "/" + name));
            f.open(QIODevice::WriteOnly);
            f.write("x");
        }
    }
    // Callers use tree.path() directly and ignore this value.
    return dir.path();
}
} // namespace

TEST(MediaLibraryWindow, AFolderScanShowsItsProgressAndStops) {
    QTemporaryDir tree;
    MakeTree(tree);
    TMediaLibrary lib;
    lib.resize(800, 400);
    lib.show();
    // The progress box takes the list's place while a scan runs, and is hidden before any scan.
    auto* box = lib.findChild<QWidget*>("ProgressBox");
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isVisible());

    // Stop pressed while the first folder is scanned: the scan ends early, the list returns.
    bool sawBox = false;
    // MLFolderAdd processes events while it scans, so this zero-delay timer fires inside the scan;
    // it records the scan's state, tries a second scan, then presses Stop.
    QTimer::singleShot(0, &lib, [&] {
        sawBox = box->isVisible() && !lib.List()->isVisible() && lib.IsScanning();
        EXPECT_FALSE(lib.MLFolderAdd(tree.path())) << "a second scan is refused meanwhile";
        lib.findChild<QPushButton*>("CancelFile")->click();
    });
    // A stopped scan returns false.
    EXPECT_FALSE(lib.MLFolderAdd(tree.path()));
    EXPECT_TRUE(sawBox);
    // Stopped early, fewer than all six files reach the list.
    EXPECT_LT(lib.List()->model()->rowCount(), 6);
    EXPECT_FALSE(box->isVisible());
    EXPECT_TRUE(lib.List()->isVisible());
    EXPECT_FALSE(lib.IsScanning());

    // Without a stop every file arrives.
    lib.ClearSelected(true);
    // Without a stop the scan returns true and adds all 3 × 2 = 6 files.
    EXPECT_TRUE(lib.MLFolderAdd(tree.path()));
    EXPECT_EQ(lib.List()->model()->rowCount(), 6);
    lib.ClearSelected(true);
    EXPECT_TRUE(lib.FormCloseQuery());
}

// Rows added unread are all read in the background, not only those in view: a window that
// shows two rows gets the tags of every file of a folder add and of an unread row handed over
// by the playlist.
TEST(MediaLibraryWindow, AddedRowsGetTheirTagsReadEvenOutOfView) {
    QTemporaryDir tree;
    const std::string wav = tree.filePath("tone.wav").toStdString();
    ASSERT_TRUE(MakeSine(wav, 440, 1.0));
    const char* genres[] = {"Jazz", "Folk", "Rock"};
    // Nine files, three per folder "disc 0" to "disc 2"; each file's tags carry its number i, and
    // genres cycle Jazz, Folk, Rock.
    for (int i = 0; i < 9; ++i) {
        const QString folder = tree.filePath(QString("disc %1").arg(i / 3));
        QDir().mkpath(folder);
        ASSERT_TRUE(MakeTaggedMp3(wav, QString("%1/%2.mp3").arg(folder).arg(i).toStdString(),
                                  "Artist " + std::to_string(i), "Title " + std::to_string(i),
                                  "Album " + std::to_string(i / 3), std::to_string(1990 + i),
                                  std::to_string(i + 1), genres[i % 3]));
    }
    // File 8 leaves disc 2 to be handed over as a single unread row; disc 2 then holds files 6 and
    // 7.
    QFile::rename(tree.filePath("disc 2/8.mp3"), tree.filePath("handed over.mp3"));
    QFile::remove(QString::fromStdString(wav));
    QFile::remove(AppDir + "Medialib.opl");
    TMediaLibrary lib;
    // The small height keeps most of the nine rows out of view.
    lib.resize(800, 150);
    lib.show();
    ASSERT_TRUE(lib.MLFolderAdd(tree.filePath("disc 0")));
    ASSERT_TRUE(lib.MLFolderAdd(tree.filePath("disc 1")));
    // The entry carries only a file name, extension and title; its other tags must come from the
    // file.
    TPlaylistItem unread;
    unread.SetFilename(tree.filePath("handed over.mp3"));
    unread.SetExtension(".mp3");
    unread.SetTitle("handed over");
    // Added between disc 1 and disc 2, it becomes row 6: rows 0 to 5 are files 0 to 5, then this
    // one, then files 6 and 7.
    lib.AddItemToListView(unread);
    ASSERT_TRUE(lib.MLFolderAdd(tree.filePath("disc 2")));
    TPlaylistModel* m = lib.Store()->Model();
    // 3 + 3 + 1 + 2 = 9 rows.
    ASSERT_EQ(m->Count(), 9);
    // Tags are read in the background; this waits, up to 20 seconds, until the reading ends.
    ASSERT_TRUE(WaitUntil([&] { return !lib.ReadingTags(); }, std::chrono::seconds(20)));
    for (int row = 0; row < m->Count(); ++row) {
        const pPlaylistItem e = m->ReturnPlItem(row);
        // Dropping the seven characters of "Artist " leaves the file's number, from which every
        // other expected tag follows; "Artist 8" gives Album 2, Year 1998, Track 9, Genre Rock.
        const QString n = e->Artist().mid(7);
        const int i = n.toInt();
        EXPECT_TRUE(e->fHaveTag) << row;
        EXPECT_EQ(e->Artist(), "Artist " + n) << row;
        EXPECT_EQ(e->Title(), "Title " + n) << row;
        EXPECT_EQ(e->Album(), QString("Album %1").arg(i / 3)) << row;
        EXPECT_EQ(e->Year(), QString::number(1990 + i)) << row;
        EXPECT_EQ(e->Track(), QString::number(i + 1)) << row;
        EXPECT_EQ(e->Genre(), genres[i % 3]) << row;
        // The one-second tone gives a length of 1.
        EXPECT_EQ(e->fSongLenght, 1) << row;
    }
    EXPECT_EQ(m->ReturnPlItem(6)->Artist(), "Artist 8") << "the handed-over row";
    EXPECT_TRUE(lib.FormCloseQuery());
}

TEST(MediaLibraryWindow, ClosingDuringAScanWaitsForItThenSaves) {
    QTemporaryDir tree;
    MakeTree(tree);
    QFile::remove(AppDir + "Medialib.opl");
    TMediaLibrary lib;
    lib.show();
    bool refusedWhileScanning = false;
    // The zero-delay timer fires inside the scan's event processing, where close is refused.
    QTimer::singleShot(0, &lib, [&] { refusedWhileScanning = !lib.close(); });
    int rowsAtScanEnd = -1;
    // Records the row count each time the model's locked update ends; the last value is compared
    // with the saved file.
    QObject::connect(lib.Store()->Model(), &TPlaylistModel::LockedUpdateEnded, &lib,
                     [&] { rowsAtScanEnd = lib.Store()->Model()->Count(); });
    lib.MLFolderAdd(tree.path());
    EXPECT_TRUE(refusedWhileScanning) << "the scan is still on the stack";
    // Once the scan has returned the close went through: saved, flushed, hidden.
    EXPECT_FALSE(lib.isVisible());
    EXPECT_TRUE(lib.SomethingInActionMedia());
    EXPECT_EQ(lib.List()->model()->rowCount(), 0);
    TLibraryStore saved;
    // Loading the saved file alone gives as many rows as the list held when the scan ended, so the
    // deferred close saved the whole scan.
    EXPECT_EQ(saved.LoadAtStart(AppDir + "Medialib.opl", {}), rowsAtScanEnd);
    EXPECT_GE(rowsAtScanEnd, 0);
}

TEST(MediaLibraryWindow, FoldersFromTheTreeAndSavedPlaylistButtonsDropOntoTheList) {
    QTemporaryDir tree;
    MakeTree(tree);
    TMediaLibrary lib;
    lib.show();
    // Sends a drag enter, then a drop at the same point to the window itself, then frees the data,
    // which Qt's events do not own.
    auto drop = [&lib](QMimeData* data) {
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&lib, &enter);
        QDropEvent e(QPointF(50, 50), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&lib, &e);
        delete data;
    };
    // The folder tree drags what its model gives for the chosen folder.
    auto* view = lib.findChild<QTreeView*>("ShellTreeView");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->dragEnabled());
    auto* fs = qobject_cast<QFileSystemModel*>(view->model());
    ASSERT_NE(fs, nullptr);
    // The tree model's drag data for folder b is dropped; that folder's two files become rows.
    drop(fs->mimeData({fs->index(tree.filePath("b"))}));
    EXPECT_EQ(lib.List()->model()->rowCount(), 2);

    // A saved playlist's button carries its file: the drop appends its entries.
    ASSERT_TRUE(lib.SaveInternalPlaylist("dragged").isEmpty());
    drop(PlaylistFileDragData(AppDir + "Playlists/dragged.opl"));
    // Its drop appends them again: 2 + 2 = 4.
    EXPECT_EQ(lib.List()->model()->rowCount(), 4);
    lib.ClearSelected(true);
    EXPECT_TRUE(lib.FormCloseQuery());
}

TEST(MediaLibraryWindow, ANarrowWindowHidesTheLastButtonsAndHooksEnableTheirItems) {
    TMediaLibrary lib;
    lib.resize(1000, 400);
    lib.show();
    QApplication::processEvents();
    const QStringList names = {"BtnAdd", "BtnRem", "BtnSel", "BtnMisc", "BtnList"};
    auto shown = [&] {
        int n = 0;
        for (const QString& name : names)
            n += lib.findChild<QToolButton*>(name)->isVisible() ? 1 : 0;
        return n;
    };
    EXPECT_EQ(shown(), 5);
    // Narrows to the window's minimum width, or to 300 pixels when the minimum is smaller.
    lib.resize(lib.minimumWidth() > 300 ? lib.minimumWidth() : 300, 400);
    QApplication::processEvents();
    EXPECT_LT(shown(), 5);
    // Buttons are hidden from the end of the row, so BtnList goes first.
    EXPECT_FALSE(lib.findChild<QToolButton*>("BtnList")->isVisible()) << "the last goes first";

    // "Add Url" opens the add-URL dialog; a replaced hook runs instead.
    QMenu* addMenu = lib.findChild<QToolButton*>("BtnAdd")->menu();
    QAction* addUrl = addMenu->actions().front();
    EXPECT_EQ(addUrl->text(), "Add Url");
    // aboutToShow is what enables the menu's items, so it is emitted by hand instead of opening
    // the menu.
    emit addMenu->aboutToShow();
    ASSERT_TRUE(addUrl->isEnabled());
    addUrl->trigger();
    // With no hook set, the action opens a dialog named AddUrl as a child of the window.
    auto* dialog = lib.findChild<QDialog*>("AddUrl");
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    dialog->reject();
    int asked = 0;
    // Once the hook is replaced the action calls it instead; emitting aboutToShow again enables
    // the item with the new hook in place.
    lib.AddUrlAction = [&asked] { ++asked; };
    emit addMenu->aboutToShow();
    ASSERT_TRUE(addUrl->isEnabled());
    addUrl->trigger();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(lib.FormCloseQuery());
}

// Each band's expanded height follows its buttons: 38 pixels a button and 70 for the band,
// after every addition and deletion; a CD drive's band is its head alone.
TEST(MediaLibraryWindow, BandHeightsFollowTheirButtons) {
    // Clears saved playlists and favourite URLs so the bands start with only their built-in
    // buttons.
    QDir(AppDir + "Playlists").removeRecursively();
    QFile::remove(AppDir + "orfavoriteurls.ini");
    TMediaLibrary lib;
    lib.resize(900, 700);
    lib.show();
    auto band = [&](const char* name) { return lib.findChild<QWidget*>(name)->height(); };
    auto remove = [&](const char* bandName, int index) {
        auto* b = lib.findChild<QWidget*>(bandName);
        auto buttons = b->findChildren<QAbstractButton*>("btnDelete");
        ASSERT_GT(buttons.size(), index);
        buttons[index]->click();
        QApplication::processEvents(); // deletions are deferred past the click
        QApplication::processEvents();
    };
    lib.AddItemToListView(Tagged("Nina", "Blue Song", "Jazz", 200));
    // Each step acts, then checks one band's height; after "one" and "two" the playlist band is 2
    // × 38 + 70 = 146, and saving "two" again leaves it there.
    struct TStep {
        std::function<void()> Do;
        const char* Band;
        int Height;
    } steps[] = {
        {[] {}, "PlaylistPanelBand", 70},
        {[] {}, "OnlineServicesPanelband", 2 * 38 + 70}, // the two built-in services
        {[&] { lib.SaveInternalPlaylist("one"); }, "PlaylistPanelBand", 108},
        {[&] { lib.SaveInternalPlaylist("two"); }, "PlaylistPanelBand", 146},
        {[&] { lib.SaveInternalPlaylist("two"); }, "PlaylistPanelBand", 146}, // replaced
        {[&] { remove("PlaylistPanelBand", 0); }, "PlaylistPanelBand", 108},
        {[&] { remove("PlaylistPanelBand", 0); }, "PlaylistPanelBand", 70},
        {[&] { lib.BrowserPage()->CreateOnlineServicesButton("http://a.example/"); },
         "OnlineServicesPanelband", 3 * 38 + 70},
        {[&] { remove("OnlineServicesPanelband", 0); }, "OnlineServicesPanelband", 2 * 38 + 70},
    };
    // Steps run in order; each depends on the buttons left by the ones before.
    for (size_t i = 0; i < std::size(steps); ++i) {
        steps[i].Do();
        EXPECT_EQ(band(steps[i].Band), steps[i].Height) << "step " << i;
    }
    // A CD drive's band is its head alone, 28 pixels, with no buttons.
    QVBoxLayout* cd = lib.AddCdDriveBand("CD Recorder (/dev/sr9)");
    EXPECT_EQ(cd->parentWidget()->height(), 28);
    EXPECT_TRUE(lib.FormCloseQuery());
}

// Bands open and close on their captions' clicks, several at a time, and come back as they
// were after a restart. A CD drive's band never opens; its click is only reported.
TEST(MediaLibraryWindow, BandsOpenTogetherAndComeBackAfterARestart) {
    const QStringList open = {"OnlineServicesPanelband", "DevicesPanelBand"};
    // Captions are found in band order, so the band's index picks its caption; null when the band
    // or caption is missing.
    auto captionOf = [](TBandPanel* bands, const char* name, TMediaLibrary& lib) {
        const int index = bands->indexOf(lib.findChild<QWidget*>(name));
        const auto captions = bands->findChildren<QToolButton*>("BandCaption");
        return index >= 0 && index < captions.size() ? captions[index] : nullptr;
    };
    const char* names[] = {"LocalMediaPanelBand", "OnlineServicesPanelband", "PlaylistPanelBand",
                           "DevicesPanelBand"};
    {
        TMediaLibrary lib;
        lib.resize(900, 700);
        lib.show();
        auto* bands = lib.findChild<TBandPanel*>("ScrollPanel");
        ASSERT_TRUE(bands);
        // Collapses every band first, so each click below opens one.
        for (int i = 0; i < bands->count(); ++i)
            bands->setExpanded(i, false);
        for (const char* name : names) {
            QToolButton* caption = captionOf(bands, name, lib);
            ASSERT_TRUE(caption) << name;
            caption->click(); // all four open
        }
        // Clicking an open band's caption closes it, leaving only the two bands listed in open.
        captionOf(bands, "LocalMediaPanelBand", lib)->click();  // and two close again
        captionOf(bands, "PlaylistPanelBand", lib)->click();
        for (const char* name : names) {
            QWidget* contents = lib.findChild<QWidget*>(name);
            EXPECT_EQ(bands->isExpanded(bands->indexOf(contents)), open.contains(name)) << name;
            // An open band's contents are shown and a closed band's hidden.
            EXPECT_EQ(contents->isVisible(), open.contains(name)) << name;
        }
        QVBoxLayout* cd = lib.AddCdDriveBand("CD Recorder (/dev/sr9)");
        const int cdIndex = bands->indexOf(cd->parentWidget());
        int clicked = -1;
        // captionClicked reports the index even for the CD band, which stays closed.
        QObject::connect(bands, &TBandPanel::captionClicked, [&](int index) { clicked = index; });
        bands->findChildren<QToolButton*>("BandCaption")[cdIndex]->click();
        EXPECT_EQ(clicked, cdIndex);
        EXPECT_FALSE(bands->isExpanded(cdIndex));
        EXPECT_FALSE(cd->parentWidget()->isVisible());
        // The close saves which bands are open for the next window.
        EXPECT_TRUE(lib.FormCloseQuery());
    }
    TMediaLibrary again;
    again.resize(900, 700);
    again.show();
    auto* bands = again.findChild<TBandPanel*>("ScrollPanel");
    // The new window reopens exactly the bands left open.
    for (const char* name : names)
        EXPECT_EQ(bands->isExpanded(bands->indexOf(again.findChild<QWidget*>(name))),
                  open.contains(name))
            << name << " after the restart";
    EXPECT_TRUE(again.FormCloseQuery());
}

// Full screen is the browser page's: its button shows there only, a double click on the title
// panel toggles it there only, and leaving the page puts the window back.
TEST(MediaLibraryWindow, FullScreenBelongsToTheBrowserPage) {
    TMediaLibrary lib; // never shown: the browser itself is not created
    auto* pages = lib.findChild<QTabWidget*>();
    auto* max = lib.findChild<QToolButton*>("Lib_Max");
    ASSERT_TRUE(pages && max);
    const QRect normal(100, 80, 500, 400);
    lib.setGeometry(normal);
    // On the library page the full-screen button is hidden.
    EXPECT_FALSE(max->isVisibleTo(&lib));
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    // A double click on the title panel is ignored off the browser page.
    QApplication::sendEvent(lib.TopPanel(), &dbl);
    EXPECT_FALSE(lib.IsFullScreen()) << "not on the library page";

    // Page 1 is the browser page, where the button shows.
    pages->setCurrentIndex(1);
    EXPECT_TRUE(max->isVisibleTo(&lib));
    max->click();
    EXPECT_TRUE(lib.IsFullScreen());
    // Full screen fills the screen's available area, not the whole screen.
    EXPECT_EQ(lib.geometry(), lib.screen()->availableGeometry());
    QApplication::sendEvent(lib.TopPanel(), &dbl);
    // A second double click restores the exact geometry set earlier.
    EXPECT_FALSE(lib.IsFullScreen());
    EXPECT_EQ(lib.geometry(), normal);

    QApplication::sendEvent(lib.TopPanel(), &dbl);
    ASSERT_TRUE(lib.IsFullScreen());
    pages->setCurrentIndex(0); // leaving the browser page ends it
    EXPECT_FALSE(lib.IsFullScreen());
    EXPECT_EQ(lib.geometry(), normal);
    EXPECT_FALSE(max->isVisibleTo(&lib));
}

// A language file relabels the bands, pages, bottom buttons, their menus, the column headers
// and the saved-playlist buttons, also those made after the change; English comes back.
TEST(MediaLibraryWindow, ALanguageChangeRelabelsTheWindowsCaptions) {
    TMediaLibrary lib;
    QDir().mkpath(AppDir + "Lang");
    QFile f(AppDir + "Lang/lib.lng");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A language file with one key per caption under [Constants], written as UTF-8 to match the
    // fromUtf8 checks below.
    f.write("[Language]\nName=LibTest\n[Constants]\nSLocalMedia=Lokale Medien\n"
            "SBrowserPage=Netz\nSLibRemBtn=Weg\nSLibRemoveAll=Alles weg\nSColArtist=K\xc3\xbcnstler\n"
            "SLibDelete=L\xc3\xb6schen\n");
    f.close();
    TLanguages& languages = TLanguages::instance();
    // Reads every language file in the folder; the test one is found by its Name entry.
    languages.ScanFolder(AppDir + "Lang");
    int test = -1;
    for (int i = 0; i < languages.Count(); ++i)
        if (languages.NameAt(i) == "LibTest") test = i;
    ASSERT_GE(test, 0);
    auto* bands = lib.findChild<TBandPanel*>("ScrollPanel");
    auto* pages = lib.findChild<QTabWidget*>();
    QToolButton* rem = lib.findChild<QToolButton*>("BtnRem");
    // Header of column 1, the Artist column.
    auto header = [&] { return lib.List()->model()->headerData(1, Qt::Horizontal).toString(); };
    ASSERT_TRUE(bands && pages && rem);
    auto deleteTexts = [&] {
        QStringList texts;
        for (QToolButton* b : lib.findChildren<QToolButton*>("btnDelete"))
            texts << b->text();
        return texts;
    };
    // Saved before the change, so its button must be relabelled along with the rest.
    EXPECT_TRUE(lib.SaveInternalPlaylist("before").isEmpty());

    // Switching the current language relabels the open window at once.
    languages.SetCurrent(test);
    EXPECT_EQ(bands->itemText(0), "Lokale Medien");
    EXPECT_EQ(pages->tabText(1), "Netz");
    EXPECT_EQ(pages->tabText(0), "Library"); // not in the file: English
    EXPECT_EQ(rem->text(), "Weg");
    EXPECT_EQ(rem->menu()->actions().at(1)->text(), "Alles weg");
    EXPECT_EQ(header(), QString::fromUtf8("Künstler"));
    // Saved after the change, this button must get the new label when it is made.
    EXPECT_TRUE(lib.SaveInternalPlaylist("after").isEmpty());
    // Earlier saved playlists of this program's data folder have buttons too.
    const qsizetype buttons = deleteTexts().size();
    // At least the two buttons saved here.
    ASSERT_GE(buttons, 2);
    EXPECT_EQ(deleteTexts(), QStringList(buttons, QString::fromUtf8("Löschen")));

    // Index 0 is English, as the labels checked next show.
    languages.SetCurrent(0);
    EXPECT_EQ(bands->itemText(0), "Local media");
    EXPECT_EQ(pages->tabText(1), "Browser");
    EXPECT_EQ(rem->menu()->actions().at(1)->text(), "Remove All");
    EXPECT_EQ(header(), "Artist");
    EXPECT_EQ(deleteTexts(), QStringList(buttons, "Delete"));
}
