/*
 * Connects the library window to the machine's drives. Drive-change notices go through a
 * TDeviceArrivals helper, which adds and removes a TDeviceDrive panel per removable root in the
 * devices band. Each CD drive gets its own band; clicking it lists an audio disc's tracks into the
 * list, or adds a data disc's mount point as a folder. The disc burner's signals drive the
 * library's progress box, its stop button and its burn menu item. The constructor installs these
 * callbacks into the arrivals helper and the library, and the destructor empties the library's
 * hooks again. The Listing flag is shared by CdBandClicked and the arrivals' busy check, and
 * Arrivals->Resume is called once a listing ends.
 */
#include "LibraryDevices.h"
#include "BandPanel.h"
#include "CdDrives.h"
#include "DeviceArrivals.h"
#include "DevicesLang.h"
#include "DiscBurner.h"
#include "DriveNotices.h"
#include "Formatting.h"
#include "Languages.h"
#include "LibraryStore.h"
#include "PlaylistLang.h"
#include "PlaylistModel.h"
#include "SafeFile.h"
#include "TDeviceDrive.h"
#include "TMediaLibrary.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Fills the "%s" places of a text in order.
QString Formatted(const TLangConst& c, const QStringList& values) {
    // Each value replaces the next "%s" after the previous replacement. For "%s of %s" with {"A",
    // "B"}, "A" goes in at 0 and `at` moves to 1, then "B" goes in at 5, giving "A of B". Skipping
    // past the inserted text means a value that itself contains "%s" is never filled in. Surplus
    // values are dropped, and surplus places stay as "%s".
    QString t = LangText(c);
    qsizetype at = 0;
    for (const QString& v : values) {
        at = t.indexOf("%s", at);
        if (at < 0) break;
        t.replace(at, 2, v);
        at += v.size();
    }
    return t;
}

// Where a CD drive's disc is mounted (data discs are read through the file system).
QString MountPointOf(const QString& device) {
    // Reads the process's mount table from the Linux proc file system, up to 16 << 20 = 16,777,216
    // bytes. An unreadable table or no matching entry gives an empty string.
    QFile f("/proc/self/mountinfo");
    if (!f.open(QIODevice::ReadOnly)) return {};
    // The device is matched both as given and as its resolved path, so a symlinked device name
    // still finds its entry. The isEmpty guard keeps a device path that cannot be resolved from
    // matching an entry with an empty device.
    const QString real = QFileInfo(device).canonicalFilePath();
    for (const TMountEntry& m : ParseMountInfo(f.read(16 << 20)))
        if (m.Device == device || (!real.isEmpty() && m.Device == real)) return m.MountPoint;
    return {};
}

// For label "Album" and root "/dev/sr0" this gives "Album (/dev/sr0)". The caption is rebuilt this
// way on creation, on a listing and on a language change.
QString CdBandCaption(const QString& label, const QString& root) {
    return label + " (" + root + ")";
}
} // namespace

TLibraryDevices::TLibraryDevices(TMediaLibrary* library, std::unique_ptr<TDriveSource> source,
                                 TCdListingProcs cd, std::unique_ptr<TDiscBurner> burner)
    : QObject(library), Library(library), Source(std::move(source)), Cd(std::move(cd)),
      BurnerPtr(std::move(burner)) {
    // Default message and question boxes, parented to the library and titled with its window
    // title. Tests may replace both after construction.
    ShowMessage = [this](const QString& text) {
        QMessageBox::information(Library, Library->windowTitle(), text);
    };
    Ask = [this](const QString& text) {
        return QMessageBox::question(Library, Library->windowTitle(), text,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    // Something that waits for a running scan looks again now and then, only while it waits.
    Retry = new QTimer(this);
    Retry->setSingleShot(true);
    Retry->setInterval(300);
    // Each timeout lets the arrivals helper try its waiting notices again. RetryLater restarts
    // this single-shot timer only when the helper finds the library busy.
    connect(Retry, &QTimer::timeout, this, [this] { Arrivals->Resume(); });

    TDeviceArrivalPorts ports;
    // Busy while a folder scan runs, while the store's model is in a locked update (or the window
    // is closed), or while a CD listing is in progress.
    ports.Busy = [this] { return Library->IsScanning() || Library->SomethingInActionMedia() || Listing; };
    ports.RetryLater = [this] { Retry->start(); };
    ports.AddPanel = [this](const QString& r) { addPanel(r); };
    ports.RemovePanel = [this](const QString& r) { removePanel(r); };
    ports.Ask = [this](const QString& r) { return Ask(Formatted(SAddContentOfDeviceToLibrary, {r})); };
    ports.AddContent = [this](const QString& r) { Library->MLFolderAdd(r); };
    Arrivals = std::make_unique<TDeviceArrivals>(ports);

    // Panels sit on the band's 38-pixel steps.
    Library->DevicesBand()->setSpacing(0);
    // Sized before any panel exists, so the band starts at its zero-panel height.
    sizeBand();
    // The drives there at the start get their panels, without a question.
    if (Source) {
        // Roots present at startup are added directly, bypassing Arrivals, so no add-content
        // question is asked for them.
        for (const QString& r : Source->Roots())
            addPanel(r);
        // Later attach and detach notices go through driveChanged to Arrivals->Notify, which
        // decides whether to ask, add or remove.
        connect(Source.get(), &TDriveSource::DriveChanged, this, &TLibraryDevices::driveChanged);
    }

    // One band per CD drive, in the numbering the CD add-on and the burner share.
    const QStringList drives = CdDrives();
    // Bands and BandRoots stay index-aligned. Position i is the drive number passed to
    // ListCdTracks and to SetActiveRecorder.
    for (const QString& d : drives) {
        QVBoxLayout* l = Library->AddCdDriveBand(CdBandCaption(LangText(SCDRecorder), d));
        QWidget* band = l->parentWidget();
        band->setProperty("CdRoot", d);
        auto* hint = new QLabel(band);
        hint->setObjectName("CdBandInfo");
        l->addWidget(hint);
        l->addStretch();
        Bands << band;
        BandRoots << d;
    }
    // The band panel is looked up by its object name. Without it, CD band clicks are simply not
    // connected.
    if (auto* box = Library->findChild<TBandPanel*>("ScrollPanel")) {
        // A CD band never opens: its click lists the disc.
        connect(box, &TBandPanel::captionClicked, this, [this, box](int index) {
            // indexOf gives -1 for any band that is not a CD band, so clicks on other bands are
            // ignored here.
            const int drive = int(Bands.indexOf(box->widget(index)));
            if (drive >= 0) CdBandClicked(drive);
        });
    }

    if (BurnerPtr) {
        TDiscBurner* b = BurnerPtr.get();
        // The library asks through these hooks without knowing the burner type. Both capture
        // `this` and the burner, which is why the destructor empties them.
        Library->BurnerBusy = [b] { return b->IsBurning(); };
        Library->StopHook = [this, b] {
            if (!b->IsBurning()) return;
            b->Cancel(); // busy until the burner says it has ended
            Library->HideProgressBox();
        };
        connect(b, &TDiscBurner::RecordersFound, this, [this](const QStringList& list) {
            // The menu item works exactly when there is a recorder.
            if (!list.isEmpty()) Library->BurnAction = [this] { BurnLibrary(); };
        });
        connect(b, &TDiscBurner::AddProgress, this, [this](int done, int total) {
            // The first report (done 0) switches the caption. The percent is integer division, for
            // example 3 of 12 gives 25, and a zero total shows 0.
            if (done == 0) Library->SetProgressText(LangText(SPreparingImage));
            Library->SetProgressPercent(total > 0 ? done * 100 / total : 0);
        });
        connect(b, &TDiscBurner::BlockProgress, this, [this](qint64 done, qint64 total) {
            if (done == 0) Library->SetProgressText(LangText(SCopyingData));
            // Computed in qint64 because the byte counts are large. For example, 536,870,912 of
            // 2,147,483,648 bytes gives 25.
            Library->SetProgressPercent(total > 0 ? int(done * 100 / total) : 0);
        });
        connect(b, &TDiscBurner::PreparingBurn, this, [this](int secs) {
            Library->SetProgressText(Formatted(SPreparingCD, {QString::number(secs)}));
        });
        connect(b, &TDiscBurner::ClosingDisc, this, [this](int secs) {
            Library->SetProgressText(Formatted(SClosingCD, {QString::number(secs)}));
        });
        connect(b, &TDiscBurner::BurnComplete, this, &TLibraryDevices::burnComplete);
        // Started after every connection is made, so a recorder list reported right away still
        // reaches the handler.
        b->ScanRecorders();
    }
    connect(&TLanguages::instance(), &TLanguages::LanguageChanged, this, &TLibraryDevices::retranslate);
}

TLibraryDevices::~TLibraryDevices() {
    // The hooks call into this object and its burner, so they are emptied before either is gone.
    if (Library) {
        Library->BurnerBusy = nullptr;
        Library->StopHook = nullptr;
        Library->BurnAction = nullptr;
    }
}

QStringList TLibraryDevices::PanelRoots() const {
    return PanelOrder;
}

void TLibraryDevices::driveChanged(const QString& root, bool attached) {
    Arrivals->Notify(root, attached);
}

void TLibraryDevices::addPanel(const QString& root) {
    // A root already shown is ignored, and once MaxPanels (26) panels exist, further roots are
    // dropped without notice.
    if (Panels.contains(root) || Panels.size() >= MaxPanels) return;
    auto* panel = new TDeviceDrive;
    QVBoxLayout* band = Library->DevicesBand();
    // count() - 1 places the panel just above the stretch added in buildControls, so panels stack
    // in arrival order.
    band->insertWidget(band->count() - 1, panel); // above the closing stretch
    panel->SetItUp(root);
    Panels.insert(root, panel);
    PanelOrder << root;
    sizeBand();
}

void TLibraryDevices::removePanel(const QString& root) {
    // take returns null for a root without a panel, so removing an unknown root changes nothing.
    // Deleting the widget also takes it out of the layout.
    if (TDeviceDrive* p = Panels.take(root)) delete p;
    PanelOrder.removeAll(root);
    sizeBand();
}

void TLibraryDevices::sizeBand() {
    if (QWidget* band = Library->DevicesBand()->parentWidget())
        band->setFixedHeight(DevicesBandHeight(int(Panels.size())));
}

void TLibraryDevices::retranslate() {
    auto* box = Library->findChild<TBandPanel*>("ScrollPanel");
    // Each band's current position is looked up with indexOf, since the band panel holds other
    // items too. A caption that showed an album title goes back to the generic recorder label.
    for (qsizetype i = 0; box && i < Bands.size(); ++i)
        box->setItemText(box->indexOf(Bands[i]), CdBandCaption(LangText(SCDRecorder), BandRoots[i]));
}

void TLibraryDevices::CdBandClicked(int drive) {
    // Out-of-range drives and clicks during a listing are ignored, which also blocks re-entry from
    // the processEvents loop below.
    if (drive < 0 || drive >= Bands.size() || Listing) return;
    const QString root = BandRoots[drive];
    // The recorder is selected even when the listing below cannot run (no CD add-on, or the
    // library busy).
    if (BurnerPtr && !BurnerPtr->Recorders().isEmpty()) BurnerPtr->SetActiveRecorder(drive);
    if (!Cd.GetTracks || Library->SomethingInActionMedia() || Library->IsScanning()) return;
    // Set before the listing so the arrivals' Busy check holds new devices back until it ends.
    Listing = true;
    const TCdListing disc = ListCdTracks(root, uint32_t(drive), Cd);
    if (!disc.AudioDisc) {
        // Cleared before the folder add, so the following scan is not counted as a listing.
        Listing = false;
        // A data disc is read through the file system, like a folder.
        const QString mount = MountPointOf(root);
        if (!mount.isEmpty()) Library->MLFolderAdd(mount);
        else ShowMessage(LangText(SDiscEjected));
        return;
    }
    auto* box = Library->findChild<TBandPanel*>("ScrollPanel");
    // The album title is used when the disc carries one; otherwise the band keeps the generic
    // recorder label.
    const QString label = disc.HasAlbumTitle ? disc.Album : LangText(SCDRecorder);
    if (box) box->setItemText(box->indexOf(Bands[drive]), CdBandCaption(label, root));
    Library->ShowProgressBox(LangText(SAddingFiles));
    for (const TPlaylistItem& e : disc.Items) {
        Library->AddItemToListView(e);
        // Repaints between tracks while leaving out user input, so clicks cannot start another
        // action mid-listing.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    Library->HideProgressBox();
    Listing = false;
    // Arrivals deferred during the listing are taken up now instead of waiting for the retry
    // timer.
    Arrivals->Resume();
}

void TLibraryDevices::BurnLibrary() {
    TDiscBurner* b = BurnerPtr.get();
    // Nothing happens without a burner or while a burn already runs.
    if (!b || b->IsBurning()) return;
    TPlaylistModel* items = Library->Store()->Model();
    // The checks run in order and stop at the first problem: an empty library, no selected
    // recorder, unreadable media, then media that cannot be written.
    if (items->Count() == 0) return ShowMessage(LangText(SAddItemsToBurn));
    if (b->ActiveAddress().isEmpty()) return ShowMessage(LangText(SSelectDestinationRecorder));
    bool writable = false;
    qint64 freeBytes = 0;
    QString error;
    if (!b->MediaInfo(&writable, &freeBytes, &error)) return ShowMessage(error);
    if (!writable) return ShowMessage(LangText(SCDIsNotWritable));

    QStringList paths;
    std::vector<bool> members;
    // paths and members stay index-aligned, one entry per library row, so the plan can tell each
    // row's kind apart.
    for (int i = 0; i < items->Count(); ++i) {
        const TPlaylistItem& e = *items->ReturnPlItem(i);
        paths << e.Filename();
        members.push_back(e.fIsZip);
    }
    const TBurnPlan plan = PlanBurn(paths, members);
    if (!plan.Skipped.isEmpty()) {
        // At most 20 skipped names are listed. With 25 skipped, the first 20 appear followed by
        // "... (25)".
        QStringList shown = plan.Skipped.mid(0, 20);
        if (plan.Skipped.size() > 20) shown << QString("... (%1)").arg(plan.Skipped.size());
        ShowMessage(LangText(SBurnSkipped) + "\n" + shown.join('\n'));
    }
    if (plan.Files.empty()) return;
    // The image's own tables take room too: a few sectors per file and the volume's head.
    const qint64 needed = plan.TotalBytes + qint64(plan.Files.size()) * 3 * 2048 + 1024 * 1024;
    // A free size of 0 is not checked against, so such media is sent to the burner without a size
    // test.
    if (freeBytes > 0 && needed > freeBytes)
        return ShowMessage(Formatted(SBurnTooLarge, {FormatSize(int64_t(needed)),
                                                     FormatSize(int64_t(freeBytes))}));
    Library->ShowProgressBox(LangText(SBurningCD));
    Library->SetProgressPercent(0);
    // When the start fails, the error is shown and the box closed. When it succeeds, the box stays
    // until burnComplete.
    if (!b->Start(plan, true)) {
        ShowMessage(b->LastError());
        Library->HideProgressBox();
    }
}

void TLibraryDevices::burnComplete(TBurnStatus status, const QString& error) {
    // The progress box closes first, then one message matching the status is shown.
    Library->HideProgressBox();
    switch (status) {
    case TBurnStatus::Ok:
        ShowMessage(LangText(SBurnComplete));
        break;
    case TBurnStatus::Cancelled:
        ShowMessage(LangText(SBurnCancelled));
        break;
    case TBurnStatus::Failed:
        ShowMessage(Formatted(SBurnFailed, {error}));
        break;
    }
}
