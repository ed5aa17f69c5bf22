// Which mounts count as removable drives, the mount-table watcher, O_cfg.ini on a device
// and the arrival queue of the library.

#include "DeviceArrivals.h"
#include "DeviceConfig.h"
#include "DriveNotices.h"
#include "FakeDriveSource.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstring>
#include <utility>
#include <sys/stat.h>
#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

QByteArray MountLine(int id, const QString& point, const QString& type, const QString& dev,
                     const QString& opts = "rw") {
    QString p = point;
    p.replace(" ", "\\040");
    return QString("%1 1 8:1 / %2 %3 shared:1 - %4 %5 rw\n")
        .arg(id).arg(p, opts, type, dev).toUtf8();
}

// Disks a test machine "has": sdb is on USB, sdc an external disk reported as fixed but on
// a USB bus, sda internal, loop0 a loop device.
TBlockInfo FakeProbe(const QString& dev) {
    TBlockInfo b;
    b.Exists = true;
    if (dev.startsWith("/dev/sdb")) b.Removable = true, b.HotplugBus = true;
    else if (dev.startsWith("/dev/sdc")) b.HotplugBus = true;
    else if (dev.startsWith("/dev/loop")) b.Loop = true, b.Removable = true;
    else if (dev.startsWith("/dev/mmcblk")) b.HotplugBus = true;
    else if (!dev.startsWith("/dev/sda")) b.Exists = false;
    return b;
}

TEST(DriveNotices, WhichMountsCount) {
    const QByteArray table = MountLine(1, "/", "ext4", "/dev/sdb1") +            // root, even on USB
                             MountLine(2, "/media/u/STICK", "vfat", "/dev/sdb2") + // USB stick
                             MountLine(3, "/media/u/My Disk", "ext4", "/dev/sdc1") + // USB disk, fixed
                             MountLine(4, "/home", "ext4", "/dev/sda2") +           // internal
                             MountLine(5, "/mnt/img", "vfat", "/dev/loop0") +       // loop
                             MountLine(6, "/run/user/1000", "tmpfs", "tmpfs") +
                             MountLine(7, "/media/u/.hidden", "vfat", "/dev/sdb3") +
                             MountLine(8, "/boot/efi", "vfat", "/dev/sdb4") +
                             MountLine(9, "/media/u/SD", "exfat", "/dev/mmcblk0p1") +
                             MountLine(10, "/media/u/gone", "vfat", "/dev/sdz1") +  // no such device
                             MountLine(11, "/media/u/hide", "vfat", "/dev/sdb5", "rw,x-gvfs-hide") +
                             "garbage line\n12 1 8:1\n";
    const std::vector<TMountEntry> all = ParseMountInfo(table);
    ASSERT_EQ(all.size(), 11u);
    EXPECT_EQ(all[2].MountPoint, "/media/u/My Disk");
    QStringList counted;
    for (const TMountEntry& m : all)
        if (IsHotplugMount(m, FakeProbe)) counted << m.MountPoint;
    EXPECT_EQ(counted, QStringList({"/media/u/STICK", "/media/u/My Disk", "/media/u/SD"}));
    // The machine's own root is never one.
    EXPECT_FALSE(IsHotplugDrive("/"));
}

TEST(DriveNotices, UsedPercent) {
    const struct {
        qint64 size, free;
        int used;
    } cases[] = {{0, 0, 0}, {0, 10, 0}, {100, 100, 0}, {100, 0, 100}, {1000, 333, 67},
                 {100, 150, 0}, {-5, 0, 0}, {100, -1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(UsedPercent(c.size, c.free), c.used) << c.size << " " << c.free;
}

TEST(DriveNotices, MountTableWatcherReportsEachVolume) {
    QTemporaryDir dir;
    const QString table = dir.filePath("mountinfo");
    auto write = [&](const QByteArray& text) {
        QFile f(table);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    const QByteArray base = MountLine(1, "/", "ext4", "/dev/sda1");
    write(base + MountLine(2, "/media/u/OLD", "vfat", "/dev/sdb9"));
    TMountInfoSource source(table, FakeProbe);
    EXPECT_EQ(source.Roots(), QStringList({"/media/u/OLD"})); // there at the start: no notice
    QStringList seen;
    QObject::connect(&source, &TDriveSource::DriveChanged, [&](const QString& r, bool a) {
        seen << (a ? "+" : "-") + r;
    });
    // One change carrying two volumes gives two notices.
    write(base + MountLine(2, "/media/u/OLD", "vfat", "/dev/sdb9") +
          MountLine(3, "/media/u/A", "vfat", "/dev/sdb1") +
          MountLine(4, "/media/u/B", "vfat", "/dev/sdc1"));
    source.Rescan();
    EXPECT_EQ(seen, QStringList({"+/media/u/A", "+/media/u/B"}));
    seen.clear();
    write(base);
    source.Rescan();
    EXPECT_EQ(seen, QStringList({"-/media/u/B", "-/media/u/A", "-/media/u/OLD"}));
    // An unreadable table is no table: everything gone, nothing crashes.
    write(base + MountLine(3, "/media/u/A", "vfat", "/dev/sdb1"));
    source.Rescan();
    QFile::remove(table);
    seen.clear();
    source.Rescan();
    EXPECT_EQ(seen, QStringList({"-/media/u/A"}));
}

TEST(DeviceConfig, ReadsWritesAndDistrustsTheMedium) {
    QTemporaryDir dir;
    const QString root = dir.path();
    TDeviceConfig c;
    EXPECT_FALSE(ReadDeviceConfig(root, &c));
    EXPECT_FALSE(c.HasBeenConnected || c.AutoAdd);

    // Written through a temporary file: the same values come back, no leftover files.
    ASSERT_TRUE(WriteDeviceConfig(root, {true, true}));
    ASSERT_TRUE(ReadDeviceConfig(root, &c));
    EXPECT_TRUE(c.HasBeenConnected && c.AutoAdd);
    EXPECT_EQ(QDir(root).entryList(QDir::Files | QDir::Hidden), QStringList({"O_cfg.ini"}));

    // Another program's spelling: case-insensitive names, 1/true.
    const QString file = root + "/O_cfg.ini";
    const struct {
        const char* text;
        bool connected, autoAdd;
    } cases[] = {{"[general]\nautoadd=1\n", false, true},
                 {"[General]\r\nHasBeenConnected=true\r\nAutoAdd=0\r\n", true, false},
                 {"[Other]\nAutoAdd=1\n", false, false},
                 {"\xff\xfe[General]\0\0AutoAdd=1", false, false}};
    for (const auto& k : cases) {
        QFile::remove(file);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(k.text);
        f.close();
        ReadDeviceConfig(root, &c);
        EXPECT_EQ(c.HasBeenConnected, k.connected) << k.text;
        EXPECT_EQ(c.AutoAdd, k.autoAdd) << k.text;
    }

    // A planted link is neither read nor written through.
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath("victim.ini");
    {
        QFile v(victim);
        ASSERT_TRUE(v.open(QIODevice::WriteOnly));
        v.write("[General]\nAutoAdd=1\n");
    }
    QFile::remove(file);
    ASSERT_TRUE(QFile::link(victim, file));
    EXPECT_FALSE(ReadDeviceConfig(root, &c));
    EXPECT_FALSE(c.AutoAdd);
    ASSERT_TRUE(WriteDeviceConfig(root, {true, false}));
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), QByteArray("[General]\nAutoAdd=1\n"));
    EXPECT_FALSE(QFileInfo(file).isSymLink());

    // A FIFO is not opened for reading (no hang); a huge file is read only at its start.
    QFile::remove(file);
    ASSERT_EQ(mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    EXPECT_FALSE(ReadDeviceConfig(root, &c));
    QFile::remove(file);
    {
        QFile big(file);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        big.write(QByteArray(1 << 20, ' ') + "\n[General]\nAutoAdd=1\n");
    }
    ReadDeviceConfig(root, &c);
    EXPECT_FALSE(c.AutoAdd);

    // Not FAT: the file is written and left as it is; a link is never touched.
    QFile::remove(file);
    ASSERT_TRUE(WriteDeviceConfig(root, {true, false}));
    EXPECT_FALSE(SetHiddenOnFat(file));
    EXPECT_FALSE(SetHiddenOnFat(root + "/no-such-file"));

    // A read-only medium (procfs refuses new files even to root): writing fails, no crash.
    QString error;
    EXPECT_FALSE(WriteDeviceConfig("/proc", {true, true}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(ReadDeviceConfig("/nonexistent-drive", &c));
}

// The library's side, over the fake source: panels, the question and the folder add.
class ArrivalsTest : public ::testing::Test {
protected:
    ArrivalsTest() {
        for (const char* n : {"stick", "disk", "ro"}) {
            QDir(dir.path()).mkdir(n);
            roots[n] = dir.path() + "/" + n;
        }
        TDeviceArrivalPorts ports;
        ports.Busy = [this] { return busy; };
        ports.RetryLater = [this] { ++retries; };
        ports.AddPanel = [this](const QString& r) { panels << r; };
        ports.RemovePanel = [this](const QString& r) { panels.removeAll(r); };
        ports.Ask = [this](const QString& r) {
            asked << r;
            if (auto f = std::exchange(duringQuestion, nullptr)) f(); // once
            return answer;
        };
        ports.AddContent = [this](const QString& r) { added << r; };
        arrivals = std::make_unique<TDeviceArrivals>(ports);
        QObject::connect(&source, &TDriveSource::DriveChanged,
                         [this](const QString& r, bool a) { arrivals->Notify(r, a); });
    }
    QTemporaryDir dir;
    QMap<QString, QString> roots;
    TFakeDriveSource source;
    std::unique_ptr<TDeviceArrivals> arrivals;
    QStringList panels, asked, added;
    bool answer = false, busy = false;
    int retries = 0;
    std::function<void()> duringQuestion;
};

TEST_F(ArrivalsTest, AskedOnceNoIsFinalYesAddsNowAndLater) {
    const QString stick = roots["stick"], disk = roots["disk"];
    answer = false;
    source.Attach(stick);
    EXPECT_EQ(asked, QStringList({stick}));
    EXPECT_TRUE(added.isEmpty());
    source.Detach(stick);
    source.Attach(stick);
    EXPECT_EQ(asked.size(), 1); // No was final
    EXPECT_TRUE(added.isEmpty());

    answer = true;
    source.Attach(disk);
    EXPECT_EQ(added, QStringList({disk}));
    source.Detach(disk);
    source.Attach(disk);
    EXPECT_EQ(added, QStringList({disk, disk})); // automatically, without a question
    EXPECT_EQ(asked, QStringList({stick, disk}));

    // Two devices removed in the opposite order of their arrival both lose their panels.
    EXPECT_EQ(panels, QStringList({stick, disk}));
    source.Detach(stick);
    source.Detach(disk);
    EXPECT_TRUE(panels.isEmpty());
}

TEST_F(ArrivalsTest, AutoAddOnTheDeviceNeedsNoQuestion) {
    const QString stick = roots["stick"];
    ASSERT_TRUE(WriteDeviceConfig(stick, {false, true}));
    source.Attach(stick);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(added, QStringList({stick}));
}

TEST_F(ArrivalsTest, ReadOnlyDeviceIsAskedAgain) {
    const QString ro = "/proc"; // nothing can be written there, not even by root
    source.Attach(ro);
    source.Detach(ro);
    source.Attach(ro);
    EXPECT_EQ(asked, QStringList({ro, ro}));
    EXPECT_TRUE(added.isEmpty());
}

TEST_F(ArrivalsTest, ArrivalsDuringAQuestionOrScanWaitTheirTurn) {
    const QString stick = roots["stick"], disk = roots["disk"], ro = roots["ro"];
    answer = true;
    // While the stick's question is open, two more drives arrive: their panels show at
    // once, their questions come one after the other once this one is answered.
    duringQuestion = [&] {
        source.Attach(disk);
        source.Attach(ro);
        EXPECT_EQ(asked, QStringList({stick}));
        EXPECT_EQ(panels, QStringList({stick, disk, ro}));
    };
    source.Attach(stick);
    EXPECT_EQ(asked, QStringList({stick, disk, ro}));
    EXPECT_EQ(added, QStringList({stick, disk, ro}));

    // A scan runs: the arrival waits; pulled before its turn, it is never asked about.
    for (const QString& r : {stick, disk, ro}) {
        source.Detach(r);
        QFile::remove(r + "/O_cfg.ini");
    }
    asked.clear();
    added.clear();
    busy = true;
    source.Attach(stick);
    source.Attach(disk);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_GE(retries, 1);
    EXPECT_EQ(arrivals->Waiting(), 2u);
    source.Detach(stick);
    busy = false;
    arrivals->Resume();
    EXPECT_EQ(asked, QStringList({disk}));
    EXPECT_FALSE(QFile::exists(stick + "/O_cfg.ini"));
}

TEST_F(ArrivalsTest, DrivePulledDuringTheQuestionKeepsItsFolderClean) {
    const QString stick = roots["stick"];
    answer = true;
    duringQuestion = [&] { source.Detach(stick); };
    source.Attach(stick);
    EXPECT_TRUE(added.isEmpty());
    // The empty mount point left behind belongs to another file system now.
    EXPECT_FALSE(QFile::exists(stick + "/O_cfg.ini"));
}

} // namespace

namespace {

bool RunTool(const QString& program, const QStringList& args, QString* output = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(30000)) return false;
    if (output) *output = QString::fromLocal8Bit(p.readAll()).trimmed();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A real FAT file system on a loop device, seen through the kernel's mount table. Loop
// devices never count on their own, so the probe here takes this one for a USB stick.
TEST(DriveNotices, RealLoopMountedFatImage) {
    QTemporaryDir dir;
    const QString image = dir.filePath("stick.img"), point = dir.filePath("STICK");
    QDir().mkpath(point);
    {
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(8 << 20));
    }
    QString out;
    if (!RunTool("mkfs.vfat", {"-n", "ORVTEST", image}, &out))
        GTEST_SKIP() << "mkfs.vfat is not available: " << out.toStdString();
    TMountInfoSource source("/proc/self/mountinfo", [](const QString& dev) {
        TBlockInfo b = ProbeBlockDevice(dev);
        b.Loop = false;
        b.Removable = b.Exists;
        return b;
    });
    QStringList seen;
    QObject::connect(&source, &TDriveSource::DriveChanged,
                     [&](const QString& r, bool a) { seen << (a ? "+" : "-") + r; });
    if (!RunTool("mount", {"-o", "loop", image, point}, &out))
        GTEST_SKIP() << "this machine does not allow mounting a FAT image: " << out.toStdString();
    source.Rescan(); // the notifier would do this from the event loop
    EXPECT_EQ(seen, QStringList({"+" + point}));
    EXPECT_TRUE(source.Roots().contains(point));
    // O_cfg.ini on the FAT medium itself, hidden there as other systems expect; written
    // again (a new file renamed over the old), it is hidden again.
    auto hidden = [&] {
        const int fd = ::open(QFile::encodeName(point + "/O_cfg.ini").constData(), O_RDONLY);
        __u32 attributes = 0;
        const bool ok = fd >= 0 && ::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes) == 0;
        if (fd >= 0) ::close(fd);
        return ok && (attributes & ATTR_HIDDEN);
    };
    EXPECT_TRUE(WriteDeviceConfig(point, {true, false}));
    EXPECT_TRUE(hidden());
    EXPECT_TRUE(WriteDeviceConfig(point, {true, true}));
    EXPECT_TRUE(hidden());
    TDeviceConfig c;
    EXPECT_TRUE(ReadDeviceConfig(point, &c));
    EXPECT_TRUE(c.AutoAdd);
    EXPECT_TRUE(RunTool("umount", {point}, &out)) << out.toStdString();
    source.Rescan();
    EXPECT_EQ(seen, QStringList({"+" + point, "-" + point}));
    EXPECT_FALSE(QFile::exists(point + "/O_cfg.ini")); // it went with the medium
}

} // namespace

#include "CdListing.h"

namespace {

// CD-TEXT looked up by key, never read past the bound the caller gives.
TEST(CdText, ValuesByKeyWithinTheBuffer) {
    const char block[] = "PERFORMER0=The Band\0TITLE0=Album\0TITLE1=One\0TITLE10=Ten\0\0";
    const size_t n = sizeof block;
    const struct {
        const char* key;
        size_t bound;
        const char* value;
    } cases[] = {
        {"TITLE0", n, "Album"},       // not the first text
        {"PERFORMER0", n, "The Band"},
        {"TITLE1", n, "One"},         // not confused with TITLE10
        {"TITLE10", n, "Ten"},
        {"TITLE2", n, ""},
        {"TITLE0", 30, "Alb"},        // the bound cuts the value
        {"TITLE1", 30, ""},           // past the bound
        {"TITLE0", 26, ""},           // the key itself cut
        {"TITLE0", 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CdTextValue(block, c.bound, c.key), QString(c.value)) << c.key << " " << c.bound;
    EXPECT_EQ(CdTextValue(nullptr, 100, "TITLE0"), "");
    // A block without its end: the walk stops at the bound.
    char open[16];
    std::memset(open, 'A', sizeof open);
    EXPECT_EQ(CdTextValue(open, sizeof open, "TITLE0"), "");
}

} // namespace
