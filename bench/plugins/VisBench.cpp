// Visualisation timings under a private Xvfb: projectM at 400x170 (frames a second and the
// processor time they take), how long StopPlugin takes until nothing of the plug-in is left,
// and what the host costs per frame for a plug-in of our own ABI.
// Usage: bench_vis [seconds per projectM run, default 10]

#include "AddonLoader.h"
#include "AudioFixtures.h"
#include "DesktopServers.h"
#include "Engine.h"
#include "PulseTestServer.h"
#include "VisHost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QOpenGLWidget>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <dlfcn.h>
#include <sys/resource.h>
#include <vector>

namespace {

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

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
    TXvfbServer x;
    if (!x.Start()) {
        fprintf(stderr, "no Xvfb\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    LoadAddonsFrom(ORVESSA_BIN_DIR);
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
        auto* view = qobject_cast<QOpenGLWidget*>(host.ShownView());
        int frames = 0;
        QObject::connect(view, &QOpenGLWidget::frameSwapped, [&frames] { ++frames; });
        Spin(1000); // first presets compiled
        frames = 0;
        const double cpu0 = CpuSeconds();
        QElapsedTimer wall;
        wall.start();
        Spin(seconds * 1000);
        const double cpu = CpuSeconds() - cpu0, elapsed = wall.elapsed() / 1000.0;
        printf("projectM %s 400x170: %.1f frames/s, CPU %.0f %% of one core, %.1f ms CPU a frame\n",
               pack, frames / elapsed, 100 * cpu / elapsed, 1000 * cpu / std::max(1, frames));
        host.StopPlugin();
    }

    // StopPlugin until the plug-in is gone (its widget and projectM freed / its thread joined).
    const auto stopTimes = [&](int kind, const QString& path) {
        std::vector<double> ms;
        for (int i = 0; i < 10; ++i) {
            if (!host.StartPlugin(kind, path, 0)) return ms;
            Spin(300);
            QElapsedTimer t;
            t.start();
            host.StopPlugin();
            ms.push_back(t.nsecsElapsed() / 1e6);
        }
        std::sort(ms.begin(), ms.end());
        return ms;
    };
    for (const auto& [name, kind, path] :
         {std::tuple{"projectM", int(kVisKindProjectM), QString("/usr/share/projectM/presets/presets_yin")},
          std::tuple{"own ABI", int(kVisKindOwn), QString(FAKE_VIS_PLUGIN)}}) {
        const std::vector<double> ms = stopTimes(kind, path);
        if (ms.empty()) continue;
        printf("StopPlugin %s: median %.2f ms, max %.2f ms (10 stops)\n", name, ms[ms.size() / 2], ms.back());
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
