// Engine timings: from a play request to the first sample the device takes, from a seek
// to sound of the new place, and raw decoding speed per format.
//
// The start and seek figures are measured on the null device, whose mixing thread hands
// its mix to the device the moment it is made: "reaching the device" is when the channel's
// first frames have been mixed (the heard-data counter leaves 0).

#include "AudioFixtures.h"
#include "Engine.h"
#include "PulseTestServer.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

const std::string& Folder() {
    static const std::string dir = [] {
        std::string d = MakeTempFolder("orv-bench-");
        MakeSine(d + "/b.wav", 440, 30.0, 0.5);
        MakeSine(d + "/b.mp3", 440, 30.0, 0.5);
        MakeSine(d + "/b.ogg", 440, 30.0, 0.5);
        return d;
    }();
    return dir;
}

struct TDevice {
    TDevice() { OrvInit(0, 44100, 0, nullptr); }
    ~TDevice() { OrvFree(); }
};

double WaitForHeard(HORVCHANNEL h, Clock::time_point since) {
    while (OrvChannelGetData(h, nullptr, ORV_DATA_AVAILABLE) == 0)
        std::this_thread::yield();
    return std::chrono::duration<double>(Clock::now() - since).count();
}

void BM_PlayToFirstSample(benchmark::State& state) {
    TDevice dev;
    const std::string file = Folder() + (state.range(0) ? "/b.mp3" : "/b.wav");
    for (auto _ : state) {
        const HORVCHANNEL h = OrvStreamCreateFile(false, file.c_str(), 0, 0, 0);
        const auto t0 = Clock::now();
        OrvChannelPlay(h, false);
        state.SetIterationTime(WaitForHeard(h, t0));
        OrvStreamFree(h);
    }
}
BENCHMARK(BM_PlayToFirstSample)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

void BM_SeekToSound(benchmark::State& state) {
    TDevice dev;
    const std::string file = Folder() + "/b.mp3";
    const HORVCHANNEL h = OrvStreamCreateFile(false, file.c_str(), 0, 0, 0);
    OrvChannelPlay(h, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    double where = 1;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        OrvChannelSetPosition(h, OrvChannelSeconds2Bytes(h, where), ORV_POS_BYTE);
        state.SetIterationTime(WaitForHeard(h, t0));
        where = where > 25 ? 1 : where + 3.7;
    }
    OrvStreamFree(h);
}
BENCHMARK(BM_SeekToSound)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_Decode(benchmark::State& state, const char* name) {
    const std::string file = Folder() + "/" + name;
    std::vector<int16_t> buf(32768);
    int64_t bytes = 0;
    for (auto _ : state) {
        const HORVCHANNEL h = OrvStreamCreateFile(false, file.c_str(), 0, 0, ORV_STREAM_DECODE);
        for (;;) {
            const uint32_t got = OrvChannelGetData(h, buf.data(), uint32_t(buf.size() * 2));
            if (got == ORV_DATA_ERROR || got == 0) break;
            bytes += got;
        }
        OrvStreamFree(h);
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK_CAPTURE(BM_Decode, wav, "b.wav")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, mp3, "b.mp3")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, ogg, "b.ogg")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
