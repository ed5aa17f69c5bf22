// Visualisation timings under a private Xvfb: projectM at 400x170 (frames a second and the
// processor time they take, ours and the X server's), how long StopPlugin takes until nothing
// of the plug-in is left, the memory kept over 50 pack starts, and what the host costs per
// frame for a plug-in of our own ABI.
// Usage: bench_vis [seconds per projectM run, default 10] [add-on folder, default this build's]
// (another build's folder measures its orv_vis.so with the same bench, for a before/after).

#include "AddonLoader.h"
#include "AudioFixtures.h"
#include "DesktopServers.h"
#include "Engine.h"
#include "PulseTestServer.h"
#include "VisHost.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QOpenGLWidget>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <dlfcn.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// User and system time of a child process (the X server), from /proc.
double ChildCpuSeconds(const QByteArray& comm) {
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        QFile f("/proc/" + pid + "/stat");
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray stat = f.readAll();
        const int close = stat.lastIndexOf(')');
        if (close < 0 || stat.mid(stat.indexOf('(') + 1, close - stat.indexOf('(') - 1) != comm) continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' '); // from the state on
        if (fields.size() < 13 || fields[1].toInt() != getpid()) continue;
        return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
    }
    return 0;
}

long RssKb() {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ')[0].toLong();
    return 0;
}

long HeapInUseKb() {
    const struct mallinfo2 m = mallinfo2();
    return long((m.uordblks + m.hblkhd) / 1024);
}

// kB a start: the straight line through the last 40 of a series taken after each stop (the
// first ones include the allocator's and the GL driver's own first growth).
double PerStart(const std::vector<long>& kb) {
    const size_t from = kb.size() > 40 ? kb.size() - 40 : 0;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = from; i < kb.size(); ++i) {
        sx += double(i), sy += double(kb[i]), sxx += double(i) * i, sxy += double(i) * kb[i];
    }
    const double n = double(kb.size() - from);
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

// Frames the view has drawn: projectM's own count, or the swaps of a GL widget.
struct TFrameCount {
    QPointer<QWidget> view;
    int swapped = 0;
    explicit TFrameCount(QWidget* v) : view(v) {
        if (auto* gl = qobject_cast<QOpenGLWidget*>(v); gl && !v->property("frames").isValid())
            QObject::connect(gl, &QOpenGLWidget::frameSwapped, [this] { ++swapped; });
    }
    int operator()() const {
        if (!view) return 0;
        const QVariant own = view->property("frames");
        return own.isValid() ? own.toInt() : swapped;
    }
};

void Spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct FakeVisStats {
    int alive, overlaps, created, destroyed, renders, sawSound, sawFft;
    int lastWidth, lastHeight, lastX, lastY, configured;
};

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const QString addons = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString(ORVESSA_BIN_DIR);
    TXvfbServer x;
    if (!x.Start()) {
        fprintf(stderr, "no Xvfb\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    LoadAddonsFrom(addons);
    if (!VisAvailable) {
        fprintf(stderr, "orv_vis.so not available\n");
        return 1;
    }
    OrvInit(0, 44100, 0, nullptr);
    const std::string dir = MakeTempFolder("orv-visbench-");
    MakeSine(dir + "/tone.wav", 220, seconds * 3 + 10.0, 0.8);
    const HORVCHANNEL ch = OrvStreamCreateFile(false, (dir + "/tone.wav").c_str(), 0, 0, 0);
    OrvChannelPlay(ch, false);

    QWidget area;
    area.resize(400, 170);
    area.show();
    TVisPorts ports;
    ports.showView = [&area](QWidget* v) {
        if (!v) return;
        v->setParent(&area);
        v->setGeometry(area.rect());
        v->show();
    };
    TVisHost host(ports);
    host.RenderChannel(ch);

    for (const char* pack : {"presets_yin", "presets_milkdrop"}) {
        const QString path = QString("/usr/share/projectM/presets/") + pack;
        if (!host.StartPlugin(kVisKindProjectM, path, 0)) {
            fprintf(stderr, "%s: %s\n", pack, qPrintable(host.LastError()));
            continue;
        }
        const TFrameCount frames(host.ShownView());
        Spin(1000); // first presets compiled
        const int f0 = frames();
        const double cpu0 = CpuSeconds(), x0 = ChildCpuSeconds("Xvfb");
        QElapsedTimer wall;
        wall.start();
        Spin(seconds * 1000);
        const int n = frames() - f0;
        const double cpu = CpuSeconds() - cpu0, elapsed = wall.elapsed() / 1000.0;
        const double xcpu = ChildCpuSeconds("Xvfb") - x0;
        printf("projectM %s 400x170: %.1f frames/s, CPU %.0f %% of one core (X server %.0f %%), "
               "%.1f ms CPU a frame\n",
               pack, n / elapsed, 100 * cpu / elapsed, 100 * xcpu / elapsed, 1000 * cpu / std::max(1, n));
        printf("RSS with projectM %s running: %.1f MB\n", pack, RssKb() / 1024.0);
        host.StopPlugin();
    }

    // StopPlugin until the plug-in is gone (its widget and projectM freed / its thread joined),
    // and for projectM the memory each start leaves behind.
    struct TMemory {
        std::vector<long> rss, heap;
    };
    const auto stopTimes = [&](int kind, const QString& path, int starts, TMemory* memory) {
        std::vector<double> ms;
        for (int i = 0; i < starts; ++i) {
            if (!host.StartPlugin(kind, path, kind == kVisKindProjectM ? i % 4 : 0)) return ms;
            Spin(300);
            QElapsedTimer t;
            t.start();
            host.StopPlugin();
            ms.push_back(t.nsecsElapsed() / 1e6);
            if (memory) {
                memory->rss.push_back(RssKb());
                memory->heap.push_back(HeapInUseKb());
            }
        }
        std::sort(ms.begin(), ms.end());
        return ms;
    };
    for (const auto& [name, kind, path, starts] :
         {std::tuple{"projectM", int(kVisKindProjectM), QString("/usr/share/projectM/presets/presets_yin"), 50},
          std::tuple{"own ABI", int(kVisKindOwn), QString(FAKE_VIS_PLUGIN), 10}}) {
        TMemory memory;
        const std::vector<double> ms = stopTimes(kind, path, starts, kind == kVisKindProjectM ? &memory : nullptr);
        if (ms.empty()) continue;
        printf("StopPlugin %s: min %.2f ms, median %.2f ms, max %.2f ms (%zu stops)\n", name, ms.front(),
               ms[ms.size() / 2], ms.back(), ms.size());
        if (memory.rss.size() >= 50) {
            printf("RSS after projectM stops: 1st %.1f MB, 10th %.1f MB, 50th %.1f MB; %.0f kB a start\n",
                   memory.rss[0] / 1024.0, memory.rss[9] / 1024.0, memory.rss[49] / 1024.0, PerStart(memory.rss));
            printf("heap in use after projectM stops: 1st %.1f MB, 10th %.1f MB, 50th %.1f MB; %.1f kB a start\n",
                   memory.heap[0] / 1024.0, memory.heap[9] / 1024.0, memory.heap[49] / 1024.0,
                   PerStart(memory.heap));
        }
    }

    // Our ABI: the host's own cost per frame (PCM, FFT, the copy to the UI thread) with the
    // test plug-in, which only fills the picture with one colour.
    void* fake = dlopen(FAKE_VIS_PLUGIN, RTLD_NOW);
    auto* stats = reinterpret_cast<FakeVisStats* (*)()>(dlsym(fake, "fake_vis_stats"))();
    host.FramesPerSecond = 1000;
    host.StartPlugin(kVisKindOwn, FAKE_VIS_PLUGIN, 0);
    Spin(200);
    const int r0 = stats->renders;
    const double cpu0 = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    Spin(3000);
    const int renders = stats->renders - r0;
    const double cpu = CpuSeconds() - cpu0, elapsed = wall.elapsed() / 1000.0;
    host.StopPlugin();
    printf("own ABI 400x170 at up to 1000 frames/s: %.0f frames/s, %.3f ms CPU a frame (host, plug-in and painting)\n",
           renders / elapsed, 1000 * cpu / std::max(1, renders));
    dlclose(fake);
    OrvStreamFree(ch);
    OrvFree();
    RemoveTree(dir);
    return 0;
}
