#pragma once
// The library's drives: a panel per removable drive in the "Devices" band (with the
// question on arrival and the automatic add), a band per CD drive that lists the disc's
// tracks, and "Burn Library to Disk".

#include "CdListing.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class TMediaLibrary;
class TDriveSource;
class TDeviceArrivals;
class TDeviceDrive;
class TDiscBurner;
class QTimer;
enum class TBurnStatus;

class TLibraryDevices : public QObject {
    Q_OBJECT
public:
    // source: the drive notices; cd: the CD add-on's calls (empty when it is not loaded);
    // burner: the disc writer, owned from here on (null: no burning).
    TLibraryDevices(TMediaLibrary* library, std::unique_ptr<TDriveSource> source,
                    TCdListingProcs cd, std::unique_ptr<TDiscBurner> burner);
    ~TLibraryDevices() override;

    static constexpr int MaxPanels = 26;
    TDeviceDrive* Panel(const QString& root) const { return Panels.value(root); }
    QStringList PanelRoots() const;
    // The CD bands, one per drive, in the shared drive numbering.
    QList<QWidget*> CdBands() const { return Bands; }
    TDiscBurner* Burner() const { return BurnerPtr.get(); }

    // A click on the band of CD drive `drive`: selects that recorder and lists the disc.
    void CdBandClicked(int drive);
    void BurnLibrary();

    // The plain message boxes and the arrival question; tests put their own in.
    std::function<void(const QString& text)> ShowMessage;
    std::function<bool(const QString& text)> Ask;

private:
    void driveChanged(const QString& root, bool attached);
    void addPanel(const QString& root);
    void removePanel(const QString& root);
    void sizeBand();
    void retranslate();
    void burnComplete(TBurnStatus status, const QString& error);

    TMediaLibrary* Library;
    std::unique_ptr<TDriveSource> Source;
    std::unique_ptr<TDeviceArrivals> Arrivals;
    TCdListingProcs Cd;
    std::unique_ptr<TDiscBurner> BurnerPtr;
    QHash<QString, TDeviceDrive*> Panels;
    QStringList PanelOrder;
    QList<QWidget*> Bands;
    QStringList BandRoots;
    QTimer* Retry = nullptr;
    bool Listing = false;
};
