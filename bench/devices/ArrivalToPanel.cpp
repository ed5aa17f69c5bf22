// Mount arrival to panel shown: a real ext2 file system on a loop device is mounted and
// unmounted from another thread while the library window runs its event loop with the
// mount-table source it uses when no UDisks2 runs. The probe takes this one loop device for
// a USB stick (loop devices never count otherwise). Prints per run: mount to panel shown,
// mount to its figures read, unmount to panel gone, and the longest pause of the window's
// event loop (a 5 ms timer) over the whole run, as JSON.
//
// Usage (root): bench_arrival_panel [RUNS]

#include "AppPaths.h"
#include "DiscBurner.h"
#include "DriveNotices.h"
#include "LibraryDevices.h"
#include "TDeviceDrive.h"
#include "TMediaLibrary.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBox>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <sys/mount.h>
#include <thread>

namespace {
QString RunTool(const QString& program, const QStringList& args, bool* ok) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    *ok = p.waitForFinished(30000) && p.exitCode() == 0;
    return QString::fromLocal8Bit(p.readAll()).trimmed();
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QTemporaryDir home;
    qputenv("ORVESSA_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    InitCommon();
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;

    QTemporaryDir dir;
    const QString image = dir.filePath("stick.img"), point = dir.filePath("STICK");
    QDir().mkpath(point);
    {
        QFile f(image);
        if (!f.open(QIODevice::WriteOnly) || !f.resize(16 << 20)) return 1;
    }
    bool ok = false;
    QString out = RunTool("mkfs.ext2", {"-q", "-F", image}, &ok);
    if (!ok) return std::fprintf(stderr, "mkfs.ext2: %s\n", qPrintable(out)), 1;
    const QString loop = RunTool("losetup", {"-f", "--show", image}, &ok);
    if (!ok) return std::fprintf(stderr, "losetup (needs root): %s\n", qPrintable(loop)), 1;

    auto source = std::make_unique<TMountInfoSource>("/proc/self/mountinfo", [loop](const QString& dev) {
        TBlockInfo b = ProbeBlockDevice(dev);
        if (dev == loop) b.Loop = false, b.Removable = true;
        return b;
    });
    TMediaLibrary library;
    library.show();
    auto* devices = new TLibraryDevices(&library, std::move(source), {}, nullptr);
    devices->Ask = [](const QString&) { return false; };
    // The "Devices" band open, so a new panel is on screen as soon as it is made.
    if (auto* box = library.findChild<QToolBox*>("ScrollPanel"))
        box->setCurrentWidget(box->findChild<QWidget*>("DevicesPanelBand"));
    // The window's first paint is not part of what is measured.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500) app.processEvents(QEventLoop::AllEvents, 50);

    // The event loop's longest pause, from a timer that should fire every 5 ms.
    QElapsedTimer tick;
    qint64 lastTick = 0, longestGap = 0;
    QTimer beat;
    beat.setInterval(5);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = tick.nsecsElapsed();
        if (lastTick) longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    });

    std::vector<double> shown, figures, gone;
    std::atomic<qint64> mountedAt{0}, unmountedAt{0};
    QElapsedTimer clock;
    clock.start();
    tick.start();
    beat.start();
    const QByteArray dev = QFile::encodeName(loop), target = QFile::encodeName(point);
    for (int i = 0; i < runs; ++i) {
        mountedAt = 0;
        std::thread([&] {
            if (::mount(dev.constData(), target.constData(), "ext2", 0, nullptr) == 0)
                mountedAt = clock.nsecsElapsed();
            else
                mountedAt = -1;
        }).detach();
        QElapsedTimer limit;
        limit.start();
        TDeviceDrive* panel = nullptr;
        double shownMs = -1, figuresMs = -1;
        while (limit.elapsed() < 5000 && (shownMs < 0 || figuresMs < 0) && mountedAt >= 0) {
            app.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            if (!mountedAt) continue;
            panel = devices->Panel(point);
            if (panel && panel->isVisible() && shownMs < 0) shownMs = (clock.nsecsElapsed() - mountedAt) / 1e6;
            if (panel && panel->HasFigures() && figuresMs < 0) figuresMs = (clock.nsecsElapsed() - mountedAt) / 1e6;
        }
        if (mountedAt < 0) return std::fprintf(stderr, "mount failed\n"), 1;
        shown.push_back(shownMs);
        figures.push_back(figuresMs);

        unmountedAt = 0;
        std::thread([&] {
            ::umount(target.constData());
            unmountedAt = clock.nsecsElapsed();
        }).detach();
        limit.restart();
        double goneMs = -1;
        while (limit.elapsed() < 5000 && goneMs < 0) {
            app.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            if (unmountedAt && !devices->Panel(point)) goneMs = (clock.nsecsElapsed() - unmountedAt) / 1e6;
        }
        gone.push_back(goneMs);
    }
    beat.stop();
    RunTool("losetup", {"-d", loop}, &ok);

    std::printf("{\"runs\": %d, \"shown_ms\": [", runs);
    for (size_t i = 0; i < shown.size(); ++i) std::printf("%s%.1f", i ? ", " : "", shown[i]);
    std::printf("], \"median_shown_ms\": %.1f, \"max_shown_ms\": %.1f, \"median_figures_ms\": %.1f, "
                "\"median_gone_ms\": %.1f, \"longest_event_loop_gap_ms\": %.1f}\n",
                Median(shown), *std::max_element(shown.begin(), shown.end()), Median(figures),
                Median(gone), longestGap / 1e6);
    delete devices;
    return 0;
}
