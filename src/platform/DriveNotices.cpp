/*
 * Finds hot-plug drives and reports them as they are mounted and unmounted. ParseMountInfo and
 * IsHotplugMount turn mount table lines into candidate roots, filtered by path and by a sysfs
 * probe. TMountInfoSource rereads the table whenever the kernel flags it and diffs it against the
 * roots kept in Known. TUDisks2Source follows UDisks2 signals, asks each file system object for
 * its MountPoints and diffs per object in Mounts. Both emit removals before arrivals and stay
 * silent about what they find at the start; CreateDriveSource picks UDisks2 when its service is
 * registered, else the mount table.
 */
#include "DriveNotices.h"
#include "FileNames.h"
#include "SafeFile.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusArgument>
#include <QDBusVariant>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace {

// mountinfo writes space, tab, newline and backslash as \ooo.
QString Unescape(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // A backslash needs three more bytes after it: "a\040b" gives 'a', byte 32, 'b'. A
        // backslash not followed by a valid octal value under 256 is kept as it is.
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int v = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok && v < 256) {
                out.append(char(v));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    // Through FileNameFromBytes, so a mount point that is not UTF-8 keeps its exact bytes.
    return FileNameFromBytes(out);
}

QByteArray ReadSmall(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    // At most 64 bytes, trimmed so "1\n" compares equal to "1"; empty when the file cannot be
    // opened.
    return f.read(64).trimmed();
}

const QString kUDisks = QStringLiteral("org.freedesktop.UDisks2");
const QString kFilesystem = QStringLiteral("org.freedesktop.UDisks2.Filesystem");

} // namespace

std::vector<TMountEntry> ParseMountInfo(const QByteArray& text) {
    std::vector<TMountEntry> list;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        // id parent major:minor root mount-point options [optional...] - type source super
        const qsizetype dash = f.indexOf("-");
        // Needs ten fields or more, the separator no earlier than index 6 (after the six fixed
        // fields) and three fields after it; other lines, such as the empty one after the last
        // newline, are skipped.
        if (f.size() < 10 || dash < 6 || dash + 3 >= f.size()) continue;
        TMountEntry m;
        m.MountPoint = Unescape(f[4]);
        m.FsType = Unescape(f[dash + 1]);
        m.Device = Unescape(f[dash + 2]);
        // Mount and superblock options joined with ',', so IsHotplugMount finds a flag from either
        // list.
        m.Options = QString::fromUtf8(f[5] + "," + f[dash + 3]);
        if (!m.MountPoint.startsWith('/')) continue;
        list.push_back(std::move(m));
    }
    return list;
}

TBlockInfo ProbeBlockDevice(const QString& device) {
    TBlockInfo info;
    // Links such as those under /dev/disk resolve to the device node first; a name with a further
    // '/' after "/dev/" is rejected.
    const QString real = QFileInfo(device).canonicalFilePath();
    if (real.isEmpty() || !real.startsWith("/dev/")) return info;
    const QString name = real.mid(5);
    if (name.contains('/')) return info;
    const QString sys = "/sys/class/block/" + name;
    const QString target = QFileInfo(sys).canonicalFilePath();
    if (target.isEmpty()) return info;
    info.Exists = true;
    // Loop, ram and zram devices are marked Loop, which IsHotplugMount excludes.
    info.Loop = name.startsWith("loop") || name.startsWith("ram") || name.startsWith("zram");
    // A partition's flag sits on its disk, one folder up.
    QByteArray removable = ReadSmall(sys + "/removable");
    // For a partition like sdb1 the resolved path ends in .../sdb/sdb1, so "/.." reaches the disk
    // sdb and its flag.
    if (removable.isEmpty()) removable = ReadSmall(target + "/../removable");
    info.Removable = removable == "1";
    // Plain substring tests on the resolved device path; a name starting with mmcblk counts
    // whatever its path.
    info.HotplugBus = target.contains("/usb") || target.contains("/firewire") ||
                      target.contains("/fw") || target.contains("/mmc_host/") ||
                      name.startsWith("mmcblk");
    return info;
}

bool IsHotplugMount(const TMountEntry& m, const TBlockProbe& probe) {
    // The root file system and sources outside /dev are ruled out before any sysfs access.
    if (m.MountPoint == "/" || !m.Device.startsWith("/dev/")) return false;
    static const QStringList virtualTypes = {"tmpfs", "devtmpfs", "proc", "sysfs", "overlay",
                                             "squashfs", "ramfs", "autofs", "cgroup", "cgroup2"};
    if (virtualTypes.contains(m.FsType)) return false;
    if (m.Options.split(',').contains("x-gvfs-hide")) return false;
    // Hidden folders and the system's own places are not the user's drives.
    for (const QString& part : m.MountPoint.split('/', Qt::SkipEmptyParts))
        if (part.startsWith('.')) return false;
    static const QStringList system = {"/boot", "/efi", "/usr", "/var", "/snap", "/proc",
                                       "/sys", "/dev", "/etc", "/opt", "/srv"};
    // The prefix test adds a '/', so "/usr/local" is excluded while "/usrdata" still passes.
    for (const QString& s : system)
        if (m.MountPoint == s || m.MountPoint.startsWith(s + "/")) return false;
    // With no probe every device reads as missing, so no mount counts.
    const TBlockInfo b = probe ? probe(m.Device) : TBlockInfo{};
    return b.Exists && !b.Loop && (b.Removable || b.HotplugBus);
}

bool IsHotplugDrive(const QString& root) {
    QByteArray text;
    // Both ways of reading stop at 4 MiB (4 << 20).
    if (ReadRegularFile("/proc/self/mountinfo", 4 << 20, &text) != TReadStatus::Ok) {
        QFile f("/proc/self/mountinfo"); // procfs files report size 0
        if (!f.open(QIODevice::ReadOnly)) return false;
        text = f.read(4 << 20);
    }
    QString clean = root;
    while (clean.size() > 1 && clean.endsWith('/')) clean.chop(1);
    const std::vector<TMountEntry> all = ParseMountInfo(text);
    // The last mount on a point is the one seen there.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->MountPoint == clean) return IsHotplugMount(*it);
    // No mount at exactly that point: not a drive.
    return false;
}

int UsedPercent(qint64 size, qint64 free) {
    // Negative free or free over size counts as nonsense and gives 0.
    if (size <= 0 || free < 0 || free > size) return 0;
    // For example, size 1000 and free 333 give 667 * 100 / 1000 = 66.7, rounded to 67.
    return int(std::lround(double(size - free) * 100.0 / double(size)));
}

// ---- the mount table ----

TMountInfoSource::TMountInfoSource(QString mountInfoPath, TBlockProbe probe, QObject* parent)
    : TDriveSource(parent), Path(std::move(mountInfoPath)), Probe(std::move(probe)) {
    // Opened once and kept open: the notifier watches this descriptor and Rescan reads through it.
    Fd = ::open(FileNameBytes(Path).constData(), O_RDONLY | O_CLOEXEC);
    // Only a /proc path gets a notifier; any other file is read only when Rescan is called.
    if (Fd >= 0 && Path.startsWith("/proc/")) {
        // The kernel flags a changed mount table as an exceptional condition on the file.
        Notifier = new QSocketNotifier(Fd, QSocketNotifier::Exception, this);
        connect(Notifier, &QSocketNotifier::activated, this, [this] { Rescan(); });
    }
    // What is there at the start is known, not an arrival.
    const bool blocked = signalsBlocked();
    // With signals blocked, the first scan fills Known without a DriveChanged; the earlier blocked
    // state is then restored.
    blockSignals(true);
    Rescan();
    blockSignals(blocked);
}

TMountInfoSource::~TMountInfoSource() {
    // The notifier goes before the descriptor it watches is closed.
    delete Notifier;
    if (Fd >= 0) ::close(Fd);
}

void TMountInfoSource::Rescan() {
    QByteArray text;
    if (Fd >= 0 && Path.startsWith("/proc/")) {
        // Read through the watched descriptor from its start: that also clears the flag.
        ::lseek(Fd, 0, SEEK_SET);
        char buf[65536];
        ssize_t n;
        // 64 KiB at a time until end of file or an error; the 16 MiB cap is checked before each
        // read, so the last chunk may pass it.
        while ((n = ::read(Fd, buf, sizeof buf)) > 0 && text.size() < (16 << 20))
            text.append(buf, n);
    } else if (ReadRegularFile(Path, 16 << 20, &text) != TReadStatus::Ok) {
        // An unreadable table counts as empty, so every known drive is reported removed.
        text.clear();
    }
    QStringList now;
    for (const TMountEntry& m : ParseMountInfo(text))
        if (!now.contains(m.MountPoint) && IsHotplugMount(m, Probe)) now << m.MountPoint;
    // Removals first, newest first, then arrivals in table order.
    const QStringList before = Known;
    // For example, before [a, b] and now [b, c] emit a removed, then c attached.
    Known = now;
    for (auto it = before.crbegin(); it != before.crend(); ++it)
        if (!now.contains(*it)) emit DriveChanged(*it, false);
    for (const QString& r : now)
        if (!before.contains(r)) emit DriveChanged(r, true);
}

// ---- UDisks2 ----

bool TUDisks2Source::Available() {
    // No system bus connection means no UDisks2.
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    // Waits for the bus daemon's answer.
    return bus.interface()->isServiceRegistered(kUDisks).value();
}

TUDisks2Source::TUDisks2Source(QObject* parent)
    : TUDisks2Source(QDBusConnection::systemBus(), IsHotplugDrive, parent) {}

TUDisks2Source::TUDisks2Source(QDBusConnection bus, TRootFilter counts, QObject* parent)
    : TDriveSource(parent), Bus(std::move(bus)), Counts(std::move(counts)) {
    const QString om = QStringLiteral("org.freedesktop.DBus.ObjectManager");
    Bus.connect(kUDisks, "/org/freedesktop/UDisks2", om, "InterfacesAdded", this,
                SLOT(interfacesAdded(QDBusMessage)));
    Bus.connect(kUDisks, "/org/freedesktop/UDisks2", om, "InterfacesRemoved", this,
                SLOT(interfacesRemoved(QDBusObjectPath, QStringList)));
    // No path: the file system objects come and go, and an empty path matches every one.
    Bus.connect(kUDisks, QString(), "org.freedesktop.DBus.Properties", "PropertiesChanged", this,
                SLOT(propertiesChanged(QString, QVariantMap, QStringList, QDBusMessage)));
    // What is mounted at the start, asked without waiting.
    QDBusMessage call = QDBusMessage::createMethodCall(kUDisks, "/org/freedesktop/UDisks2", om,
                                                       "GetManagedObjects");
    // The watcher belongs to this source, so it goes with the source if that is destroyed before
    // the reply, and it deletes itself once finished.
    auto* w = new QDBusPendingCallWatcher(Bus.asyncCall(call), this);
    connect(w, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        // An error reply leaves nothing known at the start; the connected signals still report
        // changes later.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
        // a{oa{sa{sv}}}: only the object paths with a file system are wanted here.
        const QDBusArgument arg = reply.arguments().first().value<QDBusArgument>();
        QStringList objects;
        // Only the interface names are needed; each property map is read just to step past it.
        arg.beginMap();
        while (!arg.atEnd()) {
            arg.beginMapEntry();
            QDBusObjectPath path;
            arg >> path;
            QStringList ifaces;
            arg.beginMap();
            while (!arg.atEnd()) {
                arg.beginMapEntry();
                QString name;
                QVariantMap props;
                arg >> name >> props;
                if (name == kFilesystem) objects << path.path();
                arg.endMapEntry();
            }
            arg.endMap();
            arg.endMapEntry();
        }
        arg.endMap();
        for (const QString& o : objects)
            queryMounts(o, true); // drives there at the start are known, not arrivals
    });
}

QStringList TUDisks2Source::Roots() const {
    QStringList all;
    // QHash has no fixed order, so the order of the roots may vary between calls.
    for (const QStringList& l : Mounts)
        all << l;
    return all;
}

void TUDisks2Source::interfacesAdded(const QDBusMessage& msg) {
    if (msg.arguments().size() < 2) return;
    const QString object = msg.arguments().at(0).value<QDBusObjectPath>().path();
    const QDBusArgument arg = msg.arguments().at(1).value<QDBusArgument>();
    bool filesystem = false;
    arg.beginMap();
    while (!arg.atEnd()) {
        arg.beginMapEntry();
        QString name;
        QVariantMap props;
        arg >> name >> props;
        // Other interfaces the object gains along with it, such as block or partition, do not
        // matter.
        filesystem = filesystem || name == kFilesystem;
        arg.endMapEntry();
    }
    arg.endMap();
    if (filesystem && !object.isEmpty()) queryMounts(object, false);
}

void TUDisks2Source::queryMounts(const QString& object, bool quiet) {
    QDBusMessage call = QDBusMessage::createMethodCall(kUDisks, object,
                                                       "org.freedesktop.DBus.Properties", "Get");
    // Properties.Get takes the interface name, then the property name.
    call << kFilesystem << QStringLiteral("MountPoints");
    auto* w = new QDBusPendingCallWatcher(Bus.asyncCall(call), this);
    connect(w, &QDBusPendingCallWatcher::finished, this, [this, object, quiet](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
        const QVariant v = reply.arguments().first().value<QDBusVariant>().variant();
        // MountPoints is an array of byte arrays, one per mount point.
        const QByteArrayList raw = qdbus_cast<QByteArrayList>(v.value<QDBusArgument>());
        QStringList mounts;
        for (QByteArray m : raw) {
            // Each mount point arrives with a closing NUL, dropped before the bytes become a name.
            if (m.endsWith('\0')) m.chop(1);
            mounts << FileNameFromBytes(m);
        }
        const bool blocked = signalsBlocked();
        // Quiet blocks the notices of this update; an outer block stays in force either way.
        blockSignals(quiet || blocked);
        setMounts(object, mounts);
        blockSignals(blocked);
    });
}

void TUDisks2Source::interfacesRemoved(const QDBusObjectPath& path, const QStringList& interfaces) {
    // A removal of other interfaces leaves the object's mounts as they are.
    if (interfaces.contains(kFilesystem)) setMounts(path.path(), {});
}

void TUDisks2Source::propertiesChanged(const QString& interface, const QVariantMap& changed,
                                       const QStringList& invalidated, const QDBusMessage& msg) {
    if (interface != kFilesystem) return;
    // Other interfaces and properties are ignored; the new value is fetched instead of read from
    // changed, which also covers an invalidated one.
    if (!changed.contains("MountPoints") && !invalidated.contains("MountPoints")) return;
    // The object that sent the signal is the file system to ask again.
    queryMounts(msg.path(), false);
}

void TUDisks2Source::setMounts(const QString& object, const QStringList& mounts) {
    const QStringList before = Mounts.value(object);
    QStringList now;
    for (const QString& m : mounts)
        if (before.contains(m) || (Counts && Counts(m))) now << m;
    // An object with nothing left is dropped, so Mounts holds no empty lists.
    if (now.isEmpty()) Mounts.remove(object);
    else Mounts.insert(object, now);
    // Same order as in Rescan: removals newest first, then arrivals.
    for (auto it = before.crbegin(); it != before.crend(); ++it)
        if (!now.contains(*it)) emit DriveChanged(*it, false);
    for (const QString& m : now)
        if (!before.contains(m)) emit DriveChanged(m, true);
}

std::unique_ptr<TDriveSource> CreateDriveSource(QObject* parent) {
    // Available waits for a bus call.
    if (TUDisks2Source::Available()) return std::make_unique<TUDisks2Source>(parent);
    return std::make_unique<TMountInfoSource>("/proc/self/mountinfo", ProbeBlockDevice, parent);
}
