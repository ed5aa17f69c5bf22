// Pictures of the library's "Devices" band with drive panels and of a CD band after its
// listing, for looking at (not a test). ORVESSA_CD_DRIVES names the CD drives.
//
// Usage: devices_shots OUTDIR DRIVE_ROOT...

#include "AddonLoader.h"
#include "BandPanel.h"
#include "CommonProc.h"
#include "FakeDriveSource.h"
#include "LibraryDevices.h"
#include "DiscBurner.h"
#include "TDeviceDrive.h"
#include "TMediaLibrary.h"
#include "WaitUntil.h"

#include <QApplication>
#include <QSplitter>
#include <QVBoxLayout>
#include <cstdio>

// Without OUTDIR it returns 2 before any library or add-on setup. Each further argument is
// attached as a drive root through the fake source.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: devices_shots OUTDIR DRIVE_ROOT...\n");
        return 2;
    }
    InitCommon();
    LoadAddons();
    const QString out = QString::fromLocal8Bit(argv[1]);
    TMediaLibrary library;
    auto fake = std::make_unique<TFakeDriveSource>();
    TFakeDriveSource* source = fake.get();
    TCdListingProcs cd;
    // The CD listing calls are filled in only when the CD add-on loaded. Otherwise `cd` stays
    // default-constructed.
    if (CdAvailable) {
        cd.GetTracks = Addon.CD_GetTracks;
        cd.GetTrackLength = Addon.CD_GetTrackLength;
        cd.GetID = Addon.CD_GetID;
    }
    auto* devices = new TLibraryDevices(&library, std::move(fake), cd, std::make_unique<TDiscBurner>());
    // Every question is answered No, so attaching a drive adds nothing to the library. Messages go
    // to stderr.
    devices->Ask = [](const QString&) { return false; };
    devices->ShowMessage = [](const QString& t) { std::fprintf(stderr, "%s\n", qPrintable(t)); };
    library.resize(900, 520);
    if (auto* split = library.findChild<QSplitter*>()) split->setSizes({330, 570});
    library.show();
    for (int i = 2; i < argc; ++i) source->Attach(QString::fromLocal8Bit(argv[i]));
    // Waits up to 10 seconds for every panel's figures. The result is ignored, so the pictures are
    // taken even after a timeout.
    WaitUntil([&] {
        for (const QString& r : devices->PanelRoots())
            if (!devices->Panel(r)->HasFigures()) return false;
        return true;
    }, std::chrono::seconds(10));
    auto* box = library.findChild<TBandPanel*>("ScrollPanel");
    box->setExpanded(box->indexOf(library.DevicesBand()->parentWidget()), true);
    // The predicate never holds, so this just waits a fixed 300 ms after expanding the band,
    // before the grab.
    WaitUntil([] { return false; }, std::chrono::milliseconds(300));
    library.grab().save(out + "/devices-band.png");
    // The CD picture is taken only when a CD band exists, after its first band is clicked.
    if (!devices->CdBands().isEmpty()) {
        devices->CdBandClicked(0);
        WaitUntil([] { return false; }, std::chrono::milliseconds(300));
        library.grab().save(out + "/devices-cd-band.png");
    }
    return 0;
}
