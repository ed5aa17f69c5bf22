// The UDisks2 source against the real daemon: udisksd on a system bus of the test's own, a
// file system on a loop device set up and mounted through udisksd, and a second mount made
// behind its back. Needs root, a running udev (udisksd learns of block devices only from
// it) and the udisks2 package; skips with the reason otherwise.

#include "DesktopServers.h"
#include "DriveNotices.h"
#include "WaitUntil.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

QString RunCommand(const QString& program, const QStringList& args, bool* ok = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    const bool done = p.waitForFinished(30000);
    if (ok) *ok = done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return QString::fromLocal8Bit(p.readAll()).trimmed();
}

QString Udisksd() {
    for (const char* p : {"/usr/libexec/udisks2/udisksd", "/usr/lib/udisks2/udisksd"})
        if (QFile::exists(p)) return p;
    return {};
}

// A system bus that lets anyone own and call anything: only this test and its daemon use it.
class TPrivateSystemBus : public TPrivateProcessServer {
public:
    bool Start(const QString& folder) {
        const QString conf = folder + "/system-bus.conf";
        QFile f(conf);
        if (!f.open(QIODevice::WriteOnly)) return false;
        f.write(QString(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%1/system-bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/> <allow own="*"/>
    <allow send_type="method_call"/> <allow send_type="signal"/>
    <allow send_type="method_return"/> <allow send_type="error"/>
    <allow receive_type="method_call"/> <allow receive_type="signal"/>
    <allow receive_type="method_return"/> <allow receive_type="error"/>
  </policy>
</busconfig>
)").arg(folder).toUtf8());
        f.close();
        return start("dbus-daemon", {"--config-file=" + conf, "--nofork", "--print-address=1"},
                     "DBUS_SYSTEM_BUS_ADDRESS", QString());
    }
};

// Whatever the test set up goes again, also when an expectation failed half-way.
struct TLoopCleanup {
    QString Device, ExtraMount;
    ~TLoopCleanup() {
        if (!ExtraMount.isEmpty()) RunCommand("umount", {ExtraMount});
        if (Device.isEmpty()) return;
        RunCommand("udisksctl", {"unmount", "-b", Device, "--no-user-interaction"});
        RunCommand("udisksctl", {"loop-delete", "-b", Device, "--no-user-interaction"});
    }
};

TEST(UDisks2Source, RealDaemonReportsMountsAppearingChangingAndGoing) {
    const QString daemon = Udisksd();
    if (daemon.isEmpty()) GTEST_SKIP() << "udisksd is not installed (Debian package udisks2)";
    if (getuid() != 0) GTEST_SKIP() << "setting up a loop device needs root";
    if (!TPrivateProcessServer::Available("dbus-daemon") || !TPrivateProcessServer::Available("mkfs.ext2"))
        GTEST_SKIP() << "dbus-daemon or mkfs.ext2 is missing";
    bool ok = false;
    RunCommand("udevadm", {"control", "--ping"}, &ok);
    if (!ok) GTEST_SKIP() << "no udev daemon runs: udisksd sees block devices only through udev";

    QTemporaryDir dir;
    TPrivateSystemBus bus;
    ASSERT_TRUE(bus.Start(dir.path())) << bus.Error().toStdString();
    QProcess udisksd;
    udisksd.setProcessChannelMode(QProcess::MergedChannels);
    udisksd.start(daemon, {});
    ASSERT_TRUE(udisksd.waitForStarted(5000));
    struct TStop {
        QProcess& p;
        ~TStop() {
            p.terminate();
            if (!p.waitForFinished(5000)) p.kill(), p.waitForFinished(3000);
        }
    } stop{udisksd};
    QDBusConnection conn = QDBusConnection::connectToBus(bus.Value(), "udisks2-test-bus");
    ASSERT_TRUE(conn.isConnected());
    ASSERT_TRUE(WaitUntil([&] {
        return conn.interface()->isServiceRegistered("org.freedesktop.UDisks2").value();
    }, 15s)) << udisksd.readAll().toStdString();

    // A label of its own: only this test's file system counts as a drive.
    const QString label = "ORV" + QUuid::createUuid().toString(QUuid::Id128).left(8).toUpper();
    const QString image = dir.filePath("stick.img");
    {
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(8 << 20));
    }
    QString out = RunCommand("mkfs.ext2", {"-q", "-F", "-L", label, image}, &ok);
    ASSERT_TRUE(ok) << out.toStdString();

    TLoopCleanup cleanup;
    out = RunCommand("udisksctl", {"loop-setup", "-f", image, "--no-user-interaction"}, &ok);
    if (!ok) GTEST_SKIP() << "udisksd cannot set up a loop device here: " << out.toStdString();
    const QRegularExpressionMatch dev = QRegularExpression("(/dev/loop\\d+)").match(out);
    ASSERT_TRUE(dev.hasMatch()) << out.toStdString();
    cleanup.Device = dev.captured(1);
    // udisksd learns of the new file system from udev a moment later.
    QString first;
    ASSERT_TRUE(WaitUntil([&] {
        out = RunCommand("udisksctl", {"mount", "-b", cleanup.Device, "--no-user-interaction"}, &ok);
        return ok;
    }, 10s, 200ms)) << out.toStdString();
    first = QRegularExpression(" at (/.*)$").match(out).captured(1);
    ASSERT_TRUE(first.endsWith("/" + label)) << out.toStdString();

    // Mounted before the source starts: known, not an arrival.
    const QString second = dir.filePath("second");
    QDir().mkpath(second);
    auto counts = [&](const QString& root) { return root == first || root == second; };
    TUDisks2Source source(conn, counts);
    QStringList seen;
    QObject::connect(&source, &TDriveSource::DriveChanged,
                     [&](const QString& r, bool a) { seen << (a ? "+" : "-") + r; });
    EXPECT_TRUE(WaitUntil([&] { return source.Roots() == QStringList({first}); }, 5s))
        << source.Roots().join(", ").toStdString();
    EXPECT_TRUE(seen.isEmpty()) << seen.join(", ").toStdString();

    // A second mount of the same file system, made without udisksd: its MountPoints grows.
    out = RunCommand("mount", {cleanup.Device, second}, &ok);
    ASSERT_TRUE(ok) << out.toStdString();
    cleanup.ExtraMount = second;
    EXPECT_TRUE(WaitUntil([&] { return seen.size() >= 1; }, 5s));
    RunCommand("umount", {second});
    cleanup.ExtraMount.clear();
    EXPECT_TRUE(WaitUntil([&] { return seen.size() >= 2; }, 5s));

    // Unmounted and mounted again through udisksd: a removal, then an arrival.
    out = RunCommand("udisksctl", {"unmount", "-b", cleanup.Device, "--no-user-interaction"}, &ok);
    ASSERT_TRUE(ok) << out.toStdString();
    EXPECT_TRUE(WaitUntil([&] { return seen.size() >= 3; }, 5s));
    out = RunCommand("udisksctl", {"mount", "-b", cleanup.Device, "--no-user-interaction"}, &ok);
    ASSERT_TRUE(ok) << out.toStdString();
    EXPECT_TRUE(WaitUntil([&] { return seen.size() >= 4; }, 5s));
    EXPECT_EQ(seen, QStringList({"+" + second, "-" + second, "-" + first, "+" + first}));
    EXPECT_EQ(source.Roots(), QStringList({first}));

    // The loop device goes: unmounted first (a mounted one cannot be deleted), then the file
    // system object leaves the bus, and nothing more is reported.
    RunCommand("udisksctl", {"unmount", "-b", cleanup.Device, "--no-user-interaction"});
    EXPECT_TRUE(WaitUntil([&] { return seen.size() >= 5; }, 5s));
    out = RunCommand("udisksctl", {"loop-delete", "-b", cleanup.Device, "--no-user-interaction"}, &ok);
    EXPECT_TRUE(ok) << out.toStdString();
    cleanup.Device.clear();
    WaitUntil([] { return false; }, 500ms);
    EXPECT_EQ(seen.size(), 5) << seen.join(", ").toStdString();
    EXPECT_TRUE(source.Roots().isEmpty());
}

} // namespace
