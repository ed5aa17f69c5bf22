// Pictures of the media library with real tagged files, for looking at (not a test): every
// column filled, a column moved and one hidden and both kept over a restart, a search finding
// rows in turn, a saved playlist's button dropped on the playlist, and a transfer from the
// playlist. Whole-screen grabs, so separate windows show as they stand.
//
// Usage (under an X server): library_shots OUTDIR

#include "AddonLoader.h"
#include "BandPanel.h"
#include "AppWindows.h"
#include "AudioFixtures.h"
#include "CommonProc.h"
#include "Equalizer.h"
#include "IniFile.h"
#include "LibraryColumns.h"
#include "LibraryStore.h"
#include "TMain.h"
#include "TMediaLibrary.h"
#include "TMiniMain.h"
#include "TPlaylist.h"
#include "TPlaylistView.h"
#include "Transport.h"
#include "WaitUntil.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

namespace {
QString Out;

void Shot(const char* name) {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    QThread::msleep(150);
    QApplication::processEvents();
    QApplication::primaryScreen()->grabWindow(0).save(Out + "/lib-" + name + ".png");
    std::printf("%s/lib-%s.png\n", qPrintable(Out), name);
}

// Twelve two-second MP3s over three folders, tags in every field.
bool MakeFiles(const QString& root) {
    const std::string wav = (root + "/tone.wav").toStdString();
    if (!MakeSine(wav, 440, 2.0)) return false;
    const char* artists[] = {"Nina Blue", "Rex Loud", "Ada Quiet", "Bo Diddley-ish"};
    const char* genres[] = {"Jazz", "Hard Rock", "Folk", "Blues"};
    for (int i = 0; i < 12; ++i) {
        const QString folder = QString("%1/%2/Album %3").arg(root, artists[i % 4]).arg(i % 3 + 1);
        QDir().mkpath(folder);
        const QString file = QString("%1/%2 - Song number %3.mp3").arg(folder).arg(i + 1, 2, 10, QChar('0')).arg(i + 1);
        if (!MakeTaggedMp3(wav, file.toStdString(), artists[i % 4],
                           "Song number " + std::to_string(i + 1),
                           "Album " + std::to_string(i % 3 + 1), std::to_string(1990 + i * 2),
                           std::to_string(i + 1), genres[i % 4]))
            return false;
    }
    QFile::remove(QString::fromStdString(wav));
    return true;
}

void ShowAllColumns() {
    TIniFile ini = ConfigIni();
    ini.WriteString("MediaLib", "OrderColumns", "0,1,2,3,4,5,6,7,8,9,10,11,12");
    const int widths[] = {45, 110, 140, 80, 80, 50, 45, 190, 60, 70, 75, 85, 330};
    for (int c = 0; c < LibColumnCount; ++c)
        ini.WriteInteger("MediaLib", QString("ColWidth%1").arg(c), widths[c]);
    ini.WriteInteger("MediaLib", "Splitter", 170);
}
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: library_shots OUTDIR\n");
        return 2;
    }
    Out = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir home, music;
    qputenv("ORVESSA_HOME", home.path().toUtf8());
    InitCommon();
    LoadAddons();
    ConfigIni().WriteInteger("Playback", "SelectedOutput", 0);
    if (!MakeFiles(music.path())) {
        std::fprintf(stderr, "cannot make the files (sox, lame)\n");
        return 1;
    }
    ShowAllColumns();
    const QRect libPlace(10, 10, 1580, 420);

    {
        TMediaLibrary lib;
        lib.setGeometry(libPlace);
        lib.show();
        lib.MLFolderAdd(music.path());
        WaitUntil([&] { return !lib.ReadingTags(); }, std::chrono::seconds(20));
        Shot("all-columns");
        QHeaderView* h = lib.List()->horizontalHeader();
        h->moveSection(h->visualIndex(lcGenre), 1); // Genre moves to the front
        h->setSectionHidden(lcFileExt, true);      // File Ext is hidden
        Shot("columns-changed");
        lib.FormCloseQuery();
    }
    {
        TMediaLibrary lib; // the restart: Medialib.opl and the layout come back
        lib.setGeometry(libPlace);
        lib.show();
        Shot("columns-restored");
        lib.ShowSearch();
        auto* search = lib.findChild<QWidget*>("SearchEngine");
        search->move(900, 460);
        search->findChild<QLineEdit*>("SearchText")->setText("rock");
        lib.findChild<TFormSearchML*>()->SetSearchType(6); // Genre
        for (int k = 1; k <= 3; ++k) {
            search->findChild<QPushButton*>("BtnSearch")->click();
            Shot(QString("search-%1").arg(k).toUtf8().constData());
        }
        search->close();
        lib.FormCloseQuery();
    }

    // The program's windows, wired as the program wires them.
    auto w = std::make_unique<TAppWindows>([](const QString& t) {
        std::fprintf(stderr, "message: %s\n", qPrintable(t));
    });
    w->Main = std::make_unique<TMain>(false, *w->Transport, [](const QString&) {});
    w->MiniMain = std::make_unique<TMiniMain>(*w->Main);
    TAppWindows* windows = w.get();
    TPlaylistLibraryLink link; // as the program links the two
    link.Busy = [windows] {
        return !windows->MediaLibrary || windows->MediaLibrary->SomethingInActionMedia();
    };
    link.Add = [windows](const TPlaylistItem& e) {
        if (windows->MediaLibrary) windows->MediaLibrary->AddItemToListView(e);
    };
    w->Playlist = std::make_unique<TPlaylist>(QStringList{}, w->Transport.get(), link);
    w->MediaLibrary = std::make_unique<TMediaLibrary>();
    w->Eq = std::make_unique<TEq>(*w->EqEffects);
    w->Wire();
    w->Main->hide();
    TMediaLibrary& lib = *w->MediaLibrary;
    TPlaylist& pl = *w->Playlist;
    lib.setGeometry(10, 10, 1050, 560);
    if (auto* split = lib.findChild<QSplitter*>()) split->setSizes({230, 820});
    lib.show();
    pl.setGeometry(1075, 10, 515, 560);
    pl.show();
    // Save the library under a name; its button shows in the open "Playlists" band.
    lib.SaveInternalPlaylist("Road trip");
    if (auto* bands = lib.findChild<TBandPanel*>("ScrollPanel"))
        bands->setExpanded(bands->indexOf(lib.findChild<QWidget*>("PlaylistPanelBand")), true);
    Shot("saved-playlist-button");
    // Its drag carries the file: dropped on the playlist, the entries are appended there.
    QMimeData* data = PlaylistFileDragData(AppDir + "Playlists/Road trip.opl");
    QWidget* target = pl.lbPlaylist->viewport();
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    if (pl.Model()->Count() == 0) {
        // The view passes drops to its window.
        QDragEnterEvent e2(QPoint(50, 50), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&pl, &e2);
        QDropEvent d2(QPointF(50, 50), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&pl, &d2);
    }
    delete data;
    std::printf("playlist rows after the drop: %d\n", pl.Model()->Count());
    Shot("button-dropped-on-playlist");

    // A transfer from the playlist: the library is emptied first, then three selected rows
    // of the playlist go over.
    lib.ClearSelected(true);
    pl.Model()->ClearSelection();
    for (int row : {1, 4, 7}) pl.Model()->SetSelected(row, true);
    pl.TransferToMediaLibrary(false);
    std::printf("library rows after the transfer: %d\n", lib.List()->model()->rowCount());
    Shot("transfer-from-playlist");
    lib.FormCloseQuery();
    w->Destroy();
    return 0;
}
