#pragma once
// Removable drives as they come and go. A drive is named by its root, the mount point. One
// small source interface: UDisks2 on the system bus where it runs, else a watcher of the
// kernel's mount table (containers, CI), and a fake in the tests.

#include <QByteArray>
#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

// One line of /proc/self/mountinfo.
struct TMountEntry {
    QString Device;     // the mount source ("/dev/sdb1")
    QString MountPoint; // unescaped
    QString FsType;
    QString Options; // per-mount and per-superblock options, comma separated
};
// Lines that do not parse are skipped; escapes (\040 ...) are undone.
std::vector<TMountEntry> ParseMountInfo(const QByteArray& text);

// What the block layer says of a device.
struct TBlockInfo {
    bool Exists = false;
    bool Removable = false;  // removable media
    bool HotplugBus = false; // sits on USB, FireWire or an SD/MMC bus
    bool Loop = false;
};
// From sysfs: /sys/class/block/<name>, its "removable" flag (or its disk's) and the bus in
// its device path.
TBlockInfo ProbeBlockDevice(const QString& device);

using TBlockProbe = std::function<TBlockInfo(const QString& device)>;

// A mount counts as a hot-plug drive when it is a block device on a removable medium or a
// hot-plug bus; never the root file system, a loop device, tmpfs and other virtual file
// systems, or a mount the desktop hides (x-gvfs-hide, under hidden folders or system places).
bool IsHotplugMount(const TMountEntry& m, const TBlockProbe& probe = ProbeBlockDevice);
// The same for a root, looked up in the current mount table.
bool IsHotplugDrive(const QString& root);

class TDriveSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The roots of the hot-plug drives there are now.
    virtual QStringList Roots() const = 0;
signals:
    // One notice per volume: a change carrying several mounts gives several notices.
    void DriveChanged(const QString& root, bool attached);
};

// The kernel's mount table; /proc/self/mountinfo signals a change by poll priority, which
// wakes us only when the table changes.
class TMountInfoSource : public TDriveSource {
    Q_OBJECT
public:
    explicit TMountInfoSource(QString mountInfoPath = "/proc/self/mountinfo",
                              TBlockProbe probe = ProbeBlockDevice, QObject* parent = nullptr);
    ~TMountInfoSource() override;
    QStringList Roots() const override { return Known; }
    // Reads the table again and reports the differences (also for tests over a plain file).
    void Rescan();

private:
    QString Path;
    TBlockProbe Probe;
    QStringList Known;
    int Fd = -1;
    QSocketNotifier* Notifier = nullptr;
};

// UDisks2: a file system's MountPoints appearing is an arrival, disappearing a removal.
class TUDisks2Source : public TDriveSource {
    Q_OBJECT
public:
    using TRootFilter = std::function<bool(const QString& root)>;
    // bus: where UDisks2 is asked (the system bus; tests run a daemon on a bus of their own);
    // counts: which mount points are drives for us.
    explicit TUDisks2Source(QObject* parent = nullptr);
    TUDisks2Source(QDBusConnection bus, TRootFilter counts, QObject* parent = nullptr);
    // Someone owns org.freedesktop.UDisks2 on the system bus.
    static bool Available();
    QStringList Roots() const override;

private slots:
    // a{sa{sv}} has no Qt type of its own: the message is read by hand.
    void interfacesAdded(const class QDBusMessage& msg);
    void interfacesRemoved(const class QDBusObjectPath& path, const QStringList& interfaces);
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated, const class QDBusMessage& msg);

private:
    // Asks a file system object for its mount points; quiet: known at the start, no notice.
    void queryMounts(const QString& object, bool quiet);
    void setMounts(const QString& object, const QStringList& mounts);
    QDBusConnection Bus;
    TRootFilter Counts;
    QHash<QString, QStringList> Mounts; // object path -> its mount points that count
};

// The source for this machine: UDisks2 when it runs, else the mount table.
std::unique_ptr<TDriveSource> CreateDriveSource(QObject* parent = nullptr);

// Percentage of a drive in use, rounded; 0 for a size of 0 or nonsense figures.
int UsedPercent(qint64 size, qint64 free);
