// The Radio page's path against the engine's own: from Connect to the first frames mixed on
// the null device, from a private Icecast server on loopback (with the usual 64 KB burst).
//   BM_EngineDirect   OrvStreamCreateURL + play, as bench_netstream's BM_Engine/play:1
//   BM_RadioConnect   TRadioConnector: the worker opens and pre-buffers, the channel comes
//                     back to the event loop and plays there
// The ui_gap_ms counter is the longest the event loop went without running a 1 ms timer
// while the connection was under way (the worst over the iterations).
//
// Run: build/bin/bench_radio_connect   (needs icecast2 and ffmpeg; waits 5 s first so the
// burst is full)

#include "Engine.h"
#include "IcecastServer.h"
#include "RadioConnector.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
TIcecastServer* gIce = nullptr;

double Since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_EngineDirect(benchmark::State& state) {
    const std::string url = gIce->MountUrl();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const HORVCHANNEL h = OrvStreamCreateURL(url.c_str(), 0, 0, nullptr, nullptr);
        if (!h) {
            state.SkipWithError("OrvStreamCreateURL failed");
            break;
        }
        OrvChannelPlay(h, false);
        while (OrvChannelGetData(h, nullptr, ORV_DATA_AVAILABLE) == 0)
            std::this_thread::yield();
        state.SetIterationTime(Since(t0));
        OrvStreamFree(h);
    }
}
BENCHMARK(BM_EngineDirect)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_RadioConnect(benchmark::State& state) {
    const QString url = QString::fromStdString(gIce->MountUrl());
    TRadioConnector radio;
    uint32_t playing = 0;
    radio.SetPorts({[&] {
                        if (playing) OrvStreamFree(std::exchange(playing, 0u));
                    },
                    [&](uint32_t h) {
                        playing = h;
                        OrvChannelPlay(h, false);
                    }});
    double worstGap = 0;
    for (auto _ : state) {
        QElapsedTimer gap;
        double longest = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, gap.nsecsElapsed() / 1e6);
            gap.restart();
        });
        const auto t0 = Clock::now();
        gap.start();
        tick.start();
        if (!radio.Connect(url, {})) {
            state.SkipWithError("Connect refused");
            break;
        }
        while (!playing || OrvChannelGetData(playing, nullptr, ORV_DATA_AVAILABLE) == 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (Since(t0) > 20) break;
        }
        state.SetIterationTime(Since(t0));
        tick.stop();
        worstGap = std::max(worstGap, longest);
        if (!playing) {
            state.SkipWithError("no channel");
            break;
        }
        radio.Cancel();
        OrvStreamFree(std::exchange(playing, 0u));
    }
    state.counters["ui_gap_ms"] = worstGap;
}
BENCHMARK(BM_RadioConnect)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string missing = TIcecastServer::Missing();
    if (!missing.empty()) {
        std::fprintf(stderr, "skipped: %s\n", missing.c_str());
        return 0;
    }
    TIcecastServer ice;
    if (!ice.Start()) {
        std::fprintf(stderr, "%s\n", ice.Error().c_str());
        return 1;
    }
    gIce = &ice;
    std::this_thread::sleep_for(std::chrono::seconds(5));
    if (!OrvInit(0, 44100, 0, nullptr)) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    OrvFree();
    return 0;
}
