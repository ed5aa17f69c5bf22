// The video path's own figures on one clip: time from opening an item to its first
// picture on screen, time from a seek to the new picture, and frames dropped over a
// playing stretch, with the picture painted by the visualizer window. Prints JSON.
//
//   video_bench CLIP [--seconds S] [--size WxH]
//   video_bench --scope [--seconds S]
//
// --scope: the oscilloscope's own cost, as CPU time of this process per second of a
// 440 Hz tone drawn at 30 frames a second, at 400x170 and at full screen, less the same
// window left idle.
#include "CommonProc.h"
#include "TVisualizer.h"
#include "VideoPlayer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace {
// Runs events until the player delivers a picture (or the limit passes); ms waited.
double WaitFrame(TVideoPlayer& v, int limitMs, std::function<bool()> accept = {}) {
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    bool got = false;
    auto c = QObject::connect(&v, &TVideoPlayer::FrameReady, &loop, [&] {
        if (accept && !accept()) return;
        got = true;
        loop.quit();
    });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(c);
    QApplication::processEvents(); // the paint of that frame
    return got ? double(t.nsecsElapsed()) / 1e6 : -1;
}
double ProcessCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// CPU time of this process per wall second while events run for that long.
double CpuPercentOver(int seconds) {
    const double cpu0 = ProcessCpuMs();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    return 100.0 * (ProcessCpuMs() - cpu0) / double(wall.elapsed());
}

int ScopeBench(int seconds) {
    QJsonObject out;
    int64_t frame = 0;
    TVisualizerLinks links;
    // A moving 440 Hz tone at half scale, as the engine would hand it over.
    links.Samples = [&frame](TWaveData& w) {
        ++frame;
        for (int i = 0; i < 2049; ++i) {
            const double t = (frame * 1470 + i / 2) / 44100.0;
            const auto s = uint16_t(int16_t(16000 * std::sin(2 * M_PI * 440 * t)));
            w[i] = s | (uint32_t(s) << 16);
        }
        return true;
    };
    for (const bool full : {false, true}) {
        TVisualizer vis;
        vis.SetLinks(links);
        vis.resize(400, 170);
        vis.show();
        if (full) vis.MakeFullScreen(true);
        CpuPercentOver(2); // mapped and sized
        vis.StopPlugin();
        const double idle = CpuPercentOver(seconds);
        vis.StartPlugin();
        const int64_t frames0 = frame;
        const double drawing = CpuPercentOver(seconds);
        const QString key = full ? QString("%1x%2").arg(vis.width()).arg(vis.height()) : "400x170";
        out[key] = QJsonObject{{"cpu_percent", drawing - idle},
                               {"frames_per_s", double(frame - frames0) / seconds}};
    }
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("ORVESSA_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    InitCommon();
    const QStringList args = app.arguments();
    if (args.size() >= 2 && args[1] == "--scope")
        return ScopeBench(args.size() >= 4 && args[2] == "--seconds" ? args[3].toInt() : 10);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: video_bench CLIP [--seconds S] [--size WxH]\n");
        return 2;
    }
    const QString clip = args[1];
    int seconds = 30;
    QSize size(1280, 720);
    for (int i = 2; i + 1 < args.size(); ++i) {
        if (args[i] == "--seconds") seconds = args[i + 1].toInt();
        if (args[i] == "--size") size = QSize(args[i + 1].section('x', 0, 0).toInt(), args[i + 1].section('x', 1).toInt());
    }

    TVideoPlayer video;
    video.SetAudioOutput(QString(), true);
    TVisualizer vis;
    vis.SetVideoPlayer(&video);
    vis.resize(size);
    vis.show();
    QApplication::processEvents();

    QJsonObject out;
    // The program loads GStreamer on a worker at start; the first item finds it loaded.
    QElapsedTimer warm;
    warm.start();
    TVideoPlayer::Warm();
    out["warm_up_ms"] = double(warm.nsecsElapsed()) / 1e6;
    QElapsedTimer t;
    t.start();
    const auto r = video.Open(clip, TVideoKind::File);
    if (!r.Ok) {
        std::fprintf(stderr, "cannot open: %s\n", qPrintable(r.Detail));
        return 1;
    }
    vis.VideoOpened(clip);
    video.Play();
    const double openMs = double(t.nsecsElapsed()) / 1e6;
    const double firstMs = WaitFrame(video, 3000);
    out["open_ms"] = openMs;
    out["first_frame_ms"] = firstMs < 0 ? -1 : openMs + firstMs;

    // Seeks to the middle and back: time to the picture at the new place.
    QJsonArray seeks;
    for (int64_t target : {int64_t(seconds) * 500, int64_t(2000), int64_t(seconds) * 700}) {
        QElapsedTimer s;
        s.start();
        video.SeekMs(target);
        const double ms = WaitFrame(video, 3000, [&] { return std::llabs(video.PositionMs() - target) < 500; });
        seeks.append(ms < 0 ? -1 : double(s.nsecsElapsed()) / 1e6);
    }
    out["seek_ms"] = seeks;

    // A playing stretch from the start: the sink's drop count.
    video.SeekMs(0);
    WaitFrame(video, 2000);
    const uint64_t delivered0 = video.FramesDelivered();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    out["played_seconds"] = seconds;
    out["frames_delivered"] = qint64(video.FramesDelivered() - delivered0);
    out["frames_dropped"] = qint64(video.DroppedFrames());
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    return 0;
}
