// The equalizer's full effect chain on 44.1 kHz stereo: ten peaking bands, the pre-amp
// compressor, the reverb and auto-gain, pulled through a decode channel. The figure that
// counts is "x_realtime" of the chain alone (with effects minus without).
#include "AudioFixtures.h"
#include "Engine.h"
#include "PulseTestServer.h"

#include <benchmark/benchmark.h>
#include <ctime>
#include <string>
#include <vector>

namespace {
const std::string& fixture() {
    static const std::string file = [] {
        const std::string dir = MakeTempFolder("fxbench");
        const std::string f = dir + "/noise.wav";
        MakeTwoTone(f, 440, 5000, 60, 0.3); // 60 s
        return f;
    }();
    return file;
}
} // namespace

static double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

static double pullAll(bool withChain) {
    const uint32_t h = OrvStreamCreateFile(false, fixture().c_str(), 0, 0, ORV_STREAM_DECODE);
    if (!h) return -1;
    if (withChain) {
        const uint32_t eq = OrvChannelSetFX(h, ORV_FX_PEAKEQ, 3);
        const float centres[10] = {31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
        for (int b = 0; b < 10; ++b) {
            const TOrvPeakEqParams p{
                b, 1.0f, 0, centres[b], float(b % 2 ? 6 : -6), ORV_FX_CHAN_ALL};
            OrvFXSetParameters(eq, &p);
        }
        const TOrvCompressorParams c{3, 10, 200, -20, 3, 4};
        OrvFXSetParameters(OrvChannelSetFX(h, ORV_FX_COMPRESSOR, 2), &c);
        const TOrvReverbParams r{0, -10, 1000, 0.5f};
        OrvFXSetParameters(OrvChannelSetFX(h, ORV_FX_REVERB, 1), &r);
        const TOrvDampParams d{26000, 1000, 0.02f, 1, 0.5f, ORV_FX_CHAN_ALL};
        OrvFXSetParameters(OrvChannelSetFX(h, ORV_FX_DAMP, 0), &d);
    }
    std::vector<char> buf(1 << 16);
    // Processor time of this thread: a decode channel is pulled on the caller's thread, and
    // other load on the machine does not count.
    const double t0 = threadSeconds();
    while (OrvChannelGetData(h, buf.data(), uint32_t(buf.size())) != ORV_DATA_ERROR) {
    }
    const double s = threadSeconds() - t0;
    OrvStreamFree(h);
    return s;
}

static void BM_EffectChain(benchmark::State& state) {
    OrvInit(0, 44100, 0, nullptr);
    double plain = 0, chain = 0;
    int runs = 0;
    for (auto _ : state) {
        plain += pullAll(false);
        chain += pullAll(true);
        ++runs;
    }
    const double chainOnly = (chain - plain) / runs;
    state.counters["plain_s"] = plain / runs;
    state.counters["chain_s"] = chain / runs;
    state.counters["x_realtime"] = chainOnly > 0 ? 60.0 / chainOnly : 0;
    OrvFree();
}
BENCHMARK(BM_EffectChain)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
