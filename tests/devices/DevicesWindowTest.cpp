// The library's drives in its window: device panels over a fake source, CD bands over
// cue/bin discs made here, and burning the library to a stdio: pseudo-drive (a file).

#include "AddonLoader.h"
#include "BandPanel.h"
#include "CdDrives.h"
#include "CommonProc.h"
#include "DevicesLang.h"
#include "DiscBurner.h"
#include "FakeDriveSource.h"
#include "LibraryDevices.h"
#include "LibraryStore.h"
#include "PlaylistModel.h"
#include "PulseTestServer.h"
#include "StreamCreation.h"
#include "TDeviceDrive.h"
#include "TMediaLibrary.h"
#include "TPlaylist.h"
#include "TPlaylistView.h"
#include "WaitUntil.h"
#include "Engine.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {
// Runs once for the whole program. It gives ORVESSA_HOME a temporary folder and builds the cue/bin
// discs, which set ORVESSA_CD_DRIVES. Both happen before the application is created and the
// add-ons are loaded.
class TEnv : public ::testing::Environment {
public:
    void SetUp() override {
        Home = std::make_unique<QTemporaryDir>();
        qputenv("ORVESSA_HOME", Home->path().toUtf8());
        Discs = std::make_unique<QTemporaryDir>();
        MakeDiscs(Discs->path());
        // QApplication keeps references to argc and argv, so they must outlive it. Static storage
        // gives them that.
        static int argc = 1;
        static char name[] = ORVESSA_BIN_DIR "/devices_window_tests";
        static char* argv[] = {name, nullptr};
        App = std::make_unique<QApplication>(argc, argv);
        InitCommon();
        LoadAddons();
    }
    // Add-ons are unloaded before the application is destroyed, and the home folder is removed
    // last.
    void TearDown() override {
        UnloadAddons();
        App.reset();
        Home.reset();
    }
    // Four CD drives: a disc with CD-TEXT, one without, an enhanced CD (an audio track and
    // a data track), and a drive whose "disc" is no disc.
    static void MakeDiscs(const QString& dir) {
        // Raw CD audio: 44100 Hz, 2 channels, signed 16-bit little-endian, which is 176400 bytes
        // per second. a.raw holds 2 s of 440 Hz and b.raw 3 s of 880 Hz.
        const std::string d = dir.toStdString();
        const std::string a = d + "/a.raw", b = d + "/b.raw";
        for (const auto& [file, freq, secs] : {std::tuple{a, "440", "2"}, std::tuple{b, "880", "3"}}) {
            const char* sox[] = {"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "-e", "signed",
                                 "-L", file.c_str(), "synth", secs, "sine", freq, nullptr};
            ASSERT_EQ(RunProgram(sox), 0);
        }
        // Each .bin is a.raw followed by b.raw. Track 1 therefore starts at 00:00:00 and track 2
        // at 00:02:00 (minutes:seconds:frames), exactly 2 s in.
        for (const char* name : {"/text.bin", "/plain.bin", "/enhanced.bin"}) {
            std::ofstream bin(d + name, std::ios::binary);
            bin << std::ifstream(a, std::ios::binary).rdbuf() << std::ifstream(b, std::ios::binary).rdbuf();
        }
        std::ofstream(d + "/text.cue") << "TITLE \"Album Name\"\nPERFORMER \"The Band\"\n"
                                          "FILE \"text.bin\" BINARY\n"
                                          "  TRACK 01 AUDIO\n    TITLE \"First Song\"\n    INDEX 01 00:00:00\n"
                                          "  TRACK 02 AUDIO\n    TITLE \"Second Song\"\n    INDEX 01 00:02:00\n";
        std::ofstream(d + "/plain.cue") << "FILE \"plain.bin\" BINARY\n"
                                           "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                           "  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n";
        // The second track is declared as data, so the listing must leave it out.
        std::ofstream(d + "/enhanced.cue") << "FILE \"enhanced.bin\" BINARY\n"
                                              "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                              "  TRACK 02 MODE1/2352\n    INDEX 01 00:02:00\n";
        std::ofstream(d + "/nodisc.cue") << "garbage\n";
        // The colon-separated list gives the drive order. CdDrives() and CdBands() indexes 0 to 3
        // follow it: text, plain, enhanced, nodisc.
        const std::string drives = d + "/text.cue:" + d + "/plain.cue:" + d + "/enhanced.cue:" + d + "/nodisc.cue";
        setenv("ORVESSA_CD_DRIVES", drives.c_str(), 1);
    }
    std::unique_ptr<QTemporaryDir> Home, Discs;
    std::unique_ptr<QApplication> App;
};
// Registered during static initialisation, before main runs the tests. Google Test owns the
// object.
TEnv* const Env = static_cast<TEnv*>(::testing::AddGlobalTestEnvironment(new TEnv));

// Each test gets a fresh library and devices object. `source` stays usable after the fake moves
// into TLibraryDevices, because only the unique_ptr moves.
class DevicesWindow : public ::testing::Test {
protected:
    void SetUp() override {
        library = std::make_unique<TMediaLibrary>();
        auto fake = std::make_unique<TFakeDriveSource>();
        source = fake.get();
        TCdListingProcs cd;
        if (CdAvailable) {
            cd.GetTracks = Addon.CD_GetTracks;
            cd.GetTrackLength = Addon.CD_GetTrackLength;
            cd.GetID = Addon.CD_GetID;
        }
        devices = new TLibraryDevices(library.get(), std::move(fake), cd, std::make_unique<TDiscBurner>());
        devices->ShowMessage = [this](const QString& t) { messages << t; };
        // Each question is recorded. The reply is `answer`, true unless a test sets it otherwise.
        devices->Ask = [this](const QString& t) {
            questions << t;
            return answer;
        };
    }
    TPlaylistModel* Items() const { return library->Store()->Model(); }
    // Calls the given TPlaylistItem member function on each model item in model order, e.g.
    // Column(&TPlaylistItem::Title).
    template <typename Getter>
    QStringList Column(Getter field) const {
        QStringList l;
        for (int i = 0; i < Items()->Count(); ++i) l << (Items()->ReturnPlItem(i)->*field)();
        return l;
    }
    std::unique_ptr<TMediaLibrary> library;
    TFakeDriveSource* source = nullptr;
    TLibraryDevices* devices = nullptr;
    QStringList messages, questions;
    bool answer = true;
};

// Returns the path so the call can sit inside a list initialiser. The result of open is not
// checked.
QString MakeFile(const QString& path, qsizetype bytes, char fill) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(bytes, fill));
    return path;
}

TEST_F(DevicesWindow, PanelsComeAndGoAndTheContentIsAdded) {
    QTemporaryDir drives;
    const QString stick = drives.path() + "/STICK", disk = drives.path() + "/DISK";
    MakeFile(stick + "/a.mp3", 100, 'a');
    MakeFile(stick + "/sub/b.mp3", 100, 'b');
    QDir().mkpath(disk);

    // With `answer` true, the content is already in the model when Attach returns: the two files
    // are counted right after.
    source->Attach(stick);
    TDeviceDrive* panel = devices->Panel(stick);
    ASSERT_TRUE(panel);
    EXPECT_EQ(library->DevicesBand()->indexOf(panel), 0);
    EXPECT_EQ(questions, QStringList({"Do you want to add the content of the " + stick +
                                      " device to your library?"}));
    EXPECT_EQ(Column(&TPlaylistItem::Filename).size(), 2);
    // The figures arrive from another thread and match the file system's.
    ASSERT_TRUE(WaitUntil([&] { return panel->HasFigures(); }, std::chrono::seconds(10)));
    const QStorageInfo info(stick);
    EXPECT_EQ(panel->Size(), info.bytesTotal());
    EXPECT_TRUE(panel->DeviceName->text().startsWith("(" + stick + ") "));
    EXPECT_TRUE(panel->DeviceName->text().contains(" free on "));
    // The bar's value must equal UsedPercent of the panel's own size and free bytes.
    EXPECT_EQ(panel->percentUsed->value(), UsedPercent(panel->Size(), panel->Free()));

    answer = false;
    source->Attach(disk);
    EXPECT_EQ(devices->PanelRoots(), QStringList({stick, disk}));
    source->Detach(stick);
    source->Detach(disk);
    EXPECT_TRUE(devices->PanelRoots().isEmpty());
    // With no panel left, the band holds only its stretch item.
    EXPECT_EQ(library->DevicesBand()->count(), 1); // the closing stretch only
    // The stick answered Yes: added again on its next connection, without a question.
    source->Attach(stick);
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(Items()->Count(), 4);
    source->Detach(stick);

    // No more than 26 panels; a vanished root gets a panel of zeros, not a hang.
    for (int i = 0; i < 30; ++i) source->Attach(drives.path() + QString("/gone%1").arg(i));
    EXPECT_EQ(devices->PanelRoots().size(), TLibraryDevices::MaxPanels);
    TDeviceDrive* gone = devices->Panel(drives.path() + "/gone0");
    ASSERT_TRUE(WaitUntil([&] { return gone->HasFigures(); }, std::chrono::seconds(10)));
    EXPECT_EQ(gone->Size(), 0);
    EXPECT_EQ(gone->percentUsed->value(), 0);
}

// The "Devices" band is as high as its panels need: a 38-pixel step each plus 70, up to
// the 26 panels there can be, and every panel fits inside it.
TEST_F(DevicesWindow, DevicesBandHeightFollowsItsPanels) {
    QWidget* band = library->DevicesBand()->parentWidget();
    answer = false;
    const struct {
        int attached, panels;
    } cases[] = {{0, 0}, {1, 1}, {3, 3}, {26, 26}, {27, 26}, {2, 2}, {0, 0}};
    QStringList roots;
    QTemporaryDir drives;
    for (const auto& c : cases) {
        // Grows or shrinks `roots` to c.attached, attaching new roots at the end and detaching
        // from the end.
        while (roots.size() < c.attached) {
            roots << drives.path() + QString("/d%1").arg(roots.size());
            source->Attach(roots.last());
        }
        while (roots.size() > c.attached) source->Detach(roots.takeLast());
        ASSERT_EQ(devices->PanelRoots().size(), c.panels);
        EXPECT_EQ(band->minimumHeight(), c.panels * 38 + 70) << c.attached;
        EXPECT_EQ(band->maximumHeight(), c.panels * 38 + 70) << c.attached;
        // The band's content must fit inside the height fixed on its parent.
        EXPECT_LE(library->DevicesBand()->minimumSize().height(), band->minimumHeight()) << c.attached;
    }
}

// What a panel's drag carries, dropped where the user drops it: the playlist and the
// library each add the drive's files, subfolders included.
TEST_F(DevicesWindow, ADraggedPanelAddsTheDriveToThePlaylistAndTheLibrary) {
    QTemporaryDir drives;
    const QString stick = drives.path() + "/STICK";
    const QStringList files = {MakeFile(stick + "/a.mp3", 100, 'a'), MakeFile(stick + "/sub/b.mp3", 100, 'b')};
    // Answering No keeps the attach from adding anything, so only the drops fill the library.
    answer = false;
    source->Attach(stick);
    TDeviceDrive* panel = devices->Panel(stick);
    ASSERT_TRUE(panel);
    EXPECT_EQ(Items()->Count(), 0);

    // Sends enter and then drop, as a real drag does. If the target refuses the enter, no drop is
    // sent and the lambda returns false.
    auto drop = [&](QWidget* target) {
        // DragData hands over a new QMimeData, which the unique_ptr deletes after both events.
        std::unique_ptr<QMimeData> data(panel->DragData());
        EXPECT_EQ(data->urls(), QList<QUrl>({QUrl::fromLocalFile(stick)}));
        // As a drag arrives: the target takes the drag on entering, then the drop.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent ev(QPointF(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &ev);
        return ev.isAccepted();
    };
    EXPECT_TRUE(drop(library.get()));
    // Adding from a drop finishes later, so the test waits for both items and for the scan to end.
    ASSERT_TRUE(WaitUntil([&] { return Items()->Count() == 2 && !library->IsScanning(); }, std::chrono::seconds(10)));
    QStringList added = Column(&TPlaylistItem::Filename);
    added.sort();
    EXPECT_EQ(added, files);

    TPlaylist playlist({}, nullptr);
    // The playlist's list view takes drops on its viewport, not on the view itself.
    EXPECT_TRUE(drop(playlist.lbPlaylist->viewport()));
    ASSERT_TRUE(WaitUntil([&] { return playlist.Count() == 2; }, std::chrono::seconds(10)));
    QStringList inPlaylist;
    for (int i = 0; i < playlist.Count(); ++i) inPlaylist << playlist.ReturnPlItem(i)->Filename();
    inPlaylist.sort();
    EXPECT_EQ(inPlaylist, files);
}

// A data disc in a drive: its band's click adds the disc's files from where the disc is
// mounted. The "drive" is a loop device carrying a file system, mounted read-only as a disc
// would be; the CD add-on's part is played by calls that find no audio disc in it.
TEST_F(DevicesWindow, ADataDiscIsAddedFromItsMountPoint) {
    if (getuid() != 0) GTEST_SKIP() << "a loop device needs root";
    QTemporaryDir dir;
    const QString content = dir.filePath("content"), image = dir.filePath("disc.img"),
                  point = dir.filePath("cdrom");
    MakeFile(content + "/one.mp3", 1000, '1');
    MakeFile(content + "/music/two.mp3", 1000, '2');
    QDir().mkpath(point);
    std::string out;
    const std::string img = image.toStdString(), from = content.toStdString(), at = point.toStdString();
    // -d fills the new ext2 image from `content`. "4M" gives the image size.
    const char* mkfs[] = {"mkfs.ext2", "-q", "-F", "-d", from.c_str(), img.c_str(), "4M", nullptr};
    ASSERT_EQ(RunProgram(mkfs, &out), 0) << out;
    const char* losetup[] = {"losetup", "-f", "--show", img.c_str(), nullptr};
    // --show prints the loop device it picked. Without a free loop device the test is skipped, not
    // failed.
    if (RunProgram(losetup, &out) != 0) GTEST_SKIP() << "no loop device: " << out;
    const std::string loop = QString::fromStdString(out).trimmed().toStdString();
    // The destructor runs on every way out: failed ASSERTs, the skip that follows and a normal
    // end. It unmounts, detaches the loop device and restores ORVESSA_CD_DRIVES. The unmount
    // result is ignored, since the test may already have unmounted.
    struct TUndo {
        std::string loop, at;
        QByteArray drives = qgetenv("ORVESSA_CD_DRIVES");
        ~TUndo() {
            const char* umount[] = {"umount", at.c_str(), nullptr};
            RunProgram(umount);
            const char* detach[] = {"losetup", "-d", loop.c_str(), nullptr};
            RunProgram(detach);
            qputenv("ORVESSA_CD_DRIVES", drives);
        }
    } undo{loop, at};
    const char* mount[] = {"mount", "-o", "ro", loop.c_str(), at.c_str(), nullptr};
    ASSERT_EQ(RunProgram(mount, &out), 0) << out;

    // The devices object built below reads this, so the loop device becomes its only CD drive and
    // gets one band.
    qputenv("ORVESSA_CD_DRIVES", QByteArray::fromStdString(loop));
    TCdListingProcs noAudio;
    // uint32_t(-1) has all bits set. From the listing this answer means no audio disc, so the band
    // falls back to the mounted files.
    noAudio.GetTracks = [](uint32_t) { return uint32_t(-1); };
    devices->deleteLater();
    // No drive source and no burner: only the CD band matters here.
    devices = new TLibraryDevices(library.get(), nullptr, noAudio, nullptr);
    devices->ShowMessage = [this](const QString& t) { messages << t; };
    ASSERT_EQ(devices->CdBands().size(), 1);
    devices->CdBandClicked(0);
    ASSERT_TRUE(WaitUntil([&] { return Items()->Count() == 2 && !library->IsScanning(); }, std::chrono::seconds(10)));
    QStringList added = Column(&TPlaylistItem::Filename);
    added.sort();
    EXPECT_EQ(added, QStringList({point + "/music/two.mp3", point + "/one.mp3"}));
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();

    // Taken out: a message, nothing more added.
    const char* umount[] = {"umount", at.c_str(), nullptr};
    // With the file system unmounted, the same click gives the ejected-disc message and adds
    // nothing.
    ASSERT_EQ(RunProgram(umount, &out), 0) << out;
    devices->CdBandClicked(0);
    EXPECT_EQ(messages, QStringList({LangText(SDiscEjected)}));
    EXPECT_EQ(Items()->Count(), 2);
}

TEST_F(DevicesWindow, CdBandsListTheDiscs) {
    ASSERT_TRUE(CdAvailable) << "orv_cd.so did not load";
    const QStringList drives = CdDrives();
    // The four drives named in ORVESSA_CD_DRIVES by MakeDiscs.
    ASSERT_EQ(drives.size(), 4);
    ASSERT_EQ(devices->CdBands().size(), 4);
    auto* box = library->findChild<TBandPanel*>("ScrollPanel");
    // Before any listing, a band is titled "CD Recorder (drive)". After the CD-TEXT disc is
    // listed, its band takes the album name (checked below).
    EXPECT_EQ(box->itemText(box->indexOf(devices->CdBands()[1])), "CD Recorder (" + drives[1] + ")");

    devices->CdBandClicked(0); // with CD-TEXT
    EXPECT_EQ(Column(&TPlaylistItem::Title), QStringList({"First Song", "Second Song"}));
    EXPECT_EQ(Column(&TPlaylistItem::Artist), QStringList({"The Band", "The Band"}));
    EXPECT_EQ(Column(&TPlaylistItem::Album), QStringList({"Album Name", "Album Name"}));
    EXPECT_EQ(Column(&TPlaylistItem::Filename),
              QStringList({drives[0] + "/Track01.cda", drives[0] + "/Track02.cda"}));
    // The lengths in seconds come from the 2 s and 3 s raw sections.
    EXPECT_EQ(Items()->ReturnPlItem(0)->fSongLenght, 2);
    EXPECT_EQ(Items()->ReturnPlItem(1)->fSongLenght, 3);
    EXPECT_EQ(box->itemText(box->indexOf(devices->CdBands()[0])), "Album Name (" + drives[0] + ")");

    // Empties the model between listings, so each Column shows only the disc just clicked.
    library->ClearSelected(true);
    devices->CdBandClicked(1); // without
    EXPECT_EQ(Column(&TPlaylistItem::Title), QStringList({"Track 01", "Track 02"}));
    EXPECT_EQ(Column(&TPlaylistItem::Artist), QStringList({"Unknown Artist", "Unknown Artist"}));
    EXPECT_EQ(Column(&TPlaylistItem::Album), QStringList({"Audio CD", "Audio CD"}));
    EXPECT_EQ(Column(&TPlaylistItem::Track), QStringList({"1", "2"}));

    library->ClearSelected(true);
    devices->CdBandClicked(2); // the data track has no length: left out
    EXPECT_EQ(Column(&TPlaylistItem::Filename), QStringList({drives[2] + "/Track01.cda"}));

    // No disc: a message, nothing added, nothing hangs.
    library->ClearSelected(true);
    // The "nodisc" cue is not a valid sheet: a message, an empty model, and no hang.
    devices->CdBandClicked(3);
    EXPECT_EQ(Items()->Count(), 0);
    EXPECT_EQ(messages, QStringList({LangText(SDiscEjected)}));

    // A listed track plays: the path finds the same drive the add-on numbers.
    devices->CdBandClicked(1);
    QString used;
    // Track 2 of the plain disc is 3 s long, so its length is 3 × 176400 = 529200 bytes. `used`
    // names the add-on that opened it.
    const uint32_t h = CreateAudioStream(Items()->ReturnPlItem(1)->Filename(), DecodeForConverter, 44100, {}, &used);
    ASSERT_NE(h, 0u) << OrvErrorGetCode();
    EXPECT_EQ(used, "orv_cd.so");
    EXPECT_EQ(OrvChannelGetLength(h, ORV_POS_BYTE), 3u * 176400);
    OrvStreamFree(h);
}

class Burning : public DevicesWindow {
protected:
    // The burn libraries are initialised for each Burning test after the window is set up. The
    // test stops if they fail to start.
    void SetUp() override {
        DevicesWindow::SetUp();
        QString why;
        ASSERT_TRUE(TDiscBurner::InitLibraries(&why)) << why.toStdString();
    }
    QTemporaryDir dir;
    // fIsZip marks the item as an archive entry, the case PlanBurn skips.
    void AddItem(const QString& path, bool zip = false) {
        TPlaylistItem e;
        e.SetFilename(path);
        e.fIsZip = zip;
        library->AddItemToListView(e);
    }
    // Until the burner's last word has reached the window.
    bool BurnAndWait() {
        devices->BurnLibrary();
        return WaitUntil([&] { return !messages.isEmpty() && !library->IsBurning() &&
                                      (messages.last() == LangText(SBurnComplete) ||
                                       messages.last() == LangText(SBurnCancelled) ||
                                       messages.last().startsWith("The burn failed")); },
                         std::chrono::seconds(60));
    }
};

// A recorder with a given disc in it (a stdio: file is always a blank one to libburn).
class TDiscInRecorder : public TDiscBurner {
public:
    // Reports a fixed disc state from MediaInfo instead of asking the drive, and always returns
    // true.
    TDiscInRecorder(bool writable, qint64 freeBytes) : Writable(writable), FreeBytes(freeBytes) {}
    bool MediaInfo(bool* writable, qint64* freeBytes, QString*) override {
        *writable = Writable;
        *freeBytes = FreeBytes;
        return true;
    }
    bool Writable;
    qint64 FreeBytes;
};

// Three clicks, each stopped by one check in turn: an empty library, then no recorder address,
// then a disc that is not writable. No image file is created.
TEST_F(Burning, RefusalsInOrder) {
    devices->deleteLater();
    devices = new TLibraryDevices(library.get(), nullptr, {}, std::make_unique<TDiscInRecorder>(false, 0));
    devices->ShowMessage = [this](const QString& t) { messages << t; };
    devices->BurnLibrary();
    AddItem(MakeFile(dir.path() + "/x.mp3", 10, 'x'));
    devices->BurnLibrary();
    devices->Burner()->SetActiveAddress("stdio:" + dir.path() + "/disc.iso");
    devices->BurnLibrary();
    ASSERT_EQ(messages.size(), 3) << messages.join("\n").toStdString();
    EXPECT_EQ(messages[0], LangText(SAddItemsToBurn));
    EXPECT_EQ(messages[1], LangText(SSelectDestinationRecorder));
    EXPECT_EQ(messages[2], LangText(SCDIsNotWritable));
    EXPECT_FALSE(devices->Burner()->IsBurning());
    EXPECT_FALSE(QFile::exists(dir.path() + "/disc.iso"));
}

TEST_F(Burning, TooMuchForTheDiscIsRefusedBeforeWriting) {
    devices->deleteLater();
    // 1 MiB free against a 2 MiB file, so the message ends with the free size "1.0Mo.".
    devices = new TLibraryDevices(library.get(), nullptr, {}, std::make_unique<TDiscInRecorder>(true, 1 << 20));
    devices->ShowMessage = [this](const QString& t) { messages << t; };
    AddItem(MakeFile(dir.path() + "/big.mp3", 2 << 20, 'b'));
    devices->Burner()->SetActiveAddress("stdio:" + dir.path() + "/disc.iso");
    devices->BurnLibrary();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("The files need ")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].endsWith("1.0Mo.")) << messages[0].toStdString();
    EXPECT_FALSE(devices->Burner()->IsBurning());
    EXPECT_FALSE(QFile::exists(dir.path() + "/disc.iso"));
}

// Two local files share the name song.mp3, so the second must be written as "song (2).mp3". The
// URL, the archive entry and the missing file are to be reported as skipped.
TEST_F(Burning, LocalFilesReachTheImageOthersAreReported) {
    const QString first = MakeFile(dir.path() + "/a/song.mp3", 300000, 'a');
    MakeFile(dir.path() + "/b/song.mp3", 5000, 'b');
    AddItem(first);
    AddItem("http://radio.example.com/stream");
    AddItem(dir.path() + "/b/song.mp3");
    AddItem(dir.path() + "/album.zip/cd1/t.mp3", true);
    AddItem(dir.path() + "/missing.mp3");
    const QString image = dir.path() + "/disc.iso";
    devices->Burner()->SetActiveAddress("stdio:" + image);
    ASSERT_TRUE(BurnAndWait());
    ASSERT_EQ(messages.size(), 2) << messages.join("\n").toStdString();
    // A single skipped-files message lists every skipped source and leaves out the burned ones.
    // The completion message follows it.
    EXPECT_TRUE(messages[0].startsWith(LangText(SBurnSkipped)));
    for (const QString& s : {QString("http://radio.example.com/stream"), dir.path() + "/album.zip/cd1/t.mp3",
                             dir.path() + "/missing.mp3"})
        EXPECT_TRUE(messages[0].contains(s)) << s.toStdString();
    EXPECT_FALSE(messages[0].contains(first));
    EXPECT_EQ(messages[1], LangText(SBurnComplete));
    EXPECT_EQ(Items()->Count(), 5); // the library keeps everything

    // Both files, under unique names, with Rock Ridge and Joliet names.
    for (const char* ext : {"-R", "-J"}) {
        std::string listing;
        const std::string img = image.toStdString();
        const char* isoinfo[] = {"isoinfo", "-f", ext, "-i", img.c_str(), nullptr};
        ASSERT_EQ(RunProgram(isoinfo, &listing), 0);
        EXPECT_NE(listing.find("/song.mp3"), std::string::npos) << listing;
        EXPECT_NE(listing.find("/song (2).mp3"), std::string::npos) << listing;
        EXPECT_EQ(listing.find("stream"), std::string::npos) << listing;
    }
    std::string content;
    const std::string img = image.toStdString();
    // Extracts /song.mp3 to stdout. It must be the 300000 'a' bytes of the first file, not the
    // 5000-byte one.
    const char* extract[] = {"isoinfo", "-R", "-i", img.c_str(), "-x", "/song.mp3", nullptr};
    ASSERT_EQ(RunProgram(extract, &content), 0);
    EXPECT_EQ(content, std::string(300000, 'a'));
}

// The progress box during a real burn: the texts the user reads, in the order the burn
// goes through its steps, the bar moving forward only, and the box gone at the end.
TEST_F(Burning, ProgressTextsFollowTheBurnInOrder) {
    // Six 4 MiB files, so the burn goes through its steps with several block-progress reports.
    for (int i = 0; i < 6; ++i) AddItem(MakeFile(dir.path() + QString("/p%1.mp3").arg(i), 4 << 20, char('k' + i)));
    devices->Burner()->SetActiveAddress("stdio:" + dir.path() + "/disc.iso");
    auto* box = library->findChild<QWidget*>("ProgressBox");
    auto* bar = library->findChild<QProgressBar*>("ProgressBar");
    QLabel* caption = nullptr;
    // The caption is the box's label without an object name. If there are several, the last one
    // found is used.
    for (QLabel* l : box->findChildren<QLabel*>())
        if (l->objectName().isEmpty()) caption = l;
    ASSERT_TRUE(caption && bar);
    QStringList texts;
    std::vector<int> copying;
    // Records the caption only when it differs from the last one recorded, so repeated events add
    // one entry.
    auto look = [&] {
        if (texts.isEmpty() || texts.last() != caption->text()) texts << caption->text();
    };
    // Connected after the window's own handlers: each runs once the window has shown the event.
    TDiscBurner* b = devices->Burner();
    QObject::connect(b, &TDiscBurner::AddProgress, library.get(), look);
    QObject::connect(b, &TDiscBurner::PreparingBurn, library.get(), look);
    QObject::connect(b, &TDiscBurner::ClosingDisc, library.get(), look);
    QObject::connect(b, &TDiscBurner::BlockProgress, library.get(), [&] {
        look();
        copying.push_back(bar->value());
    });
    ASSERT_TRUE(BurnAndWait());
    EXPECT_EQ(messages.last(), LangText(SBurnComplete));
    EXPECT_FALSE(box->isVisibleTo(library.get()));

    ASSERT_GE(texts.size(), 2) << texts.join(" | ").toStdString();
    // Each recorded text must have a larger index in `order` than the one before. An unknown text
    // gives index -1, which never exceeds last (at least -1), so it fails too.
    const QStringList order = {LangText(SPreparingImage), "Preparing disk for copying. (approx 2 secs)",
                               LangText(SCopyingData), "Closing disc. (approx 10 secs)"};
    qsizetype last = -1;
    for (const QString& t : texts) {
        const qsizetype at = order.indexOf(t);
        EXPECT_GT(at, last) << "out of order or unknown: " << t.toStdString() << " in "
                            << texts.join(" | ").toStdString();
        last = std::max(last, at);
    }
    EXPECT_EQ(texts.first(), LangText(SPreparingImage));
    EXPECT_TRUE(texts.contains(LangText(SCopyingData))) << texts.join(" | ").toStdString();
    ASSERT_FALSE(copying.empty());
    // The bar values seen during copying never decrease and stay within 100.
    EXPECT_TRUE(std::is_sorted(copying.begin(), copying.end()));
    EXPECT_LE(copying.back(), 100);
}

TEST_F(Burning, AFailingDriveShowsItsError) {
    AddItem(MakeFile(dir.path() + "/a.mp3", 200000, 'a'));
    // Writes to /dev/full fail with ENOSPC, whose system text must appear after "The burn failed:
    // ".
    devices->Burner()->SetActiveAddress("stdio:/dev/full"); // every write fails
    ASSERT_TRUE(BurnAndWait());
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_NE(messages.last(), LangText(SBurnComplete));
    EXPECT_TRUE(messages.last().startsWith("The burn failed: ")) << messages.last().toStdString();
    EXPECT_GT(messages.last().size(), QString("The burn failed: ").size());
    EXPECT_TRUE(messages.last().contains("No space left on device")) << messages.last().toStdString();
    EXPECT_FALSE(library->IsBurning());
}

// Eight 4 MiB files keep the burn running long enough for the click to land while it is still
// going.
TEST_F(Burning, StopCancelsAndTheLibraryStaysBusyUntilTheEnd) {
    for (int i = 0; i < 8; ++i) AddItem(MakeFile(dir.path() + QString("/f%1.mp3").arg(i), 4 << 20, char('a' + i)));
    devices->Burner()->SetActiveAddress("stdio:" + dir.path() + "/disc.iso");
    devices->BurnLibrary();
    EXPECT_TRUE(library->IsBurning());
    library->findChild<QPushButton*>("CancelFile")->click();
    // The click does not end the burn at once: the library stays busy and no message arrives until
    // the burner reports the cancelled end.
    EXPECT_TRUE(library->IsBurning()); // until the burner has said it ended
    EXPECT_TRUE(messages.isEmpty());
    ASSERT_TRUE(WaitUntil([&] { return !messages.isEmpty() && !library->IsBurning(); }, std::chrono::seconds(60)));
    EXPECT_EQ(messages.last(), LangText(SBurnCancelled));
}

} // namespace
