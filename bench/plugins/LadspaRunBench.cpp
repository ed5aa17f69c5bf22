// What the DSP hook adds around a LADSPA module's own run(): the host's pass over a block of
// the engine's interleaved frames (TLadspaRun::Process, what the hook calls) against the bare
// cost, run() called directly on deinterleaved buffers of the same size with the same
// instances a host needs (one per channel for a mono module, one for a stereo module).
//
// Both sides run in place on the same signal and are timed alternately, in rounds of about a
// quarter of a millisecond each, on the thread's processor clock; "ratio" is host / bare per
// round, reported as min, median and max, and "bare_vs_bare" times the bare module against
// itself the same way, which shows what the method alone gives on a busy machine. Sizes are the engine's mixing periods at 44.1 kHz (5, 10 and 100 ms)
// and a 1024-frame pull of a decode channel.
#include "LadspaRun.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <dlfcn.h>
#include <vector>

namespace {

constexpr uint32_t kRate = 44100;
constexpr int kRounds = 121;
constexpr double kRoundSeconds = 0.25e-3;

double ThreadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

const LADSPA_Descriptor* Module(const char* file, unsigned long index) {
    void* lib = dlopen(file, RTLD_NOW | RTLD_NODELETE);
    auto entry = lib ? reinterpret_cast<LADSPA_Descriptor_Function>(dlsym(lib, "ladspa_descriptor"))
                     : nullptr;
    return entry ? entry(index) : nullptr;
}

// A signal that stays away from zero under a low-pass filter run again and again in place, so
// neither side drifts into denormals.
float Signal(size_t i) {
    return 0.25f + 0.1f * std::sin(float(i) * 0.0627f);
}

// The bare module: its instances on deinterleaved lanes, in place.
struct TBare {
    const LADSPA_Descriptor* d;
    std::vector<LADSPA_Handle> instances;
    std::vector<std::vector<float>> lanes;
    std::vector<float> controls;

    TBare(const LADSPA_Descriptor* desc, uint32_t chans, uint32_t frames) : d(desc) {
        const TLadspaLayout l = LadspaLayoutOf(d);
        const size_t count = l.width == 1 ? chans : 1;
        lanes.assign(l.width == 1 ? chans : 2, std::vector<float>(frames));
        for (size_t lane = 0; lane < lanes.size(); ++lane)
            for (uint32_t i = 0; i < frames; ++i)
                lanes[lane][i] = Signal(i * chans + lane);
        controls.assign(d->PortCount * count, 0.f);
        for (size_t k = 0; k < count; ++k) {
            LADSPA_Handle h = d->instantiate(d, kRate);
            for (unsigned long p : l.controlsIn) {
                controls[k * d->PortCount + p] = LadspaDefaultValue(d->PortRangeHints[p], kRate);
                d->connect_port(h, p, &controls[k * d->PortCount + p]);
            }
            for (unsigned long p : l.controlsOut)
                d->connect_port(h, p, &controls[k * d->PortCount + p]);
            for (size_t a = 0; a < l.ins.size(); ++a) {
                float* lane = lanes[l.width == 1 ? k : a].data();
                d->connect_port(h, l.ins[a], lane);
                d->connect_port(h, l.outs[a], lane);
            }
            if (d->activate) d->activate(h);
            instances.push_back(h);
        }
    }
    ~TBare() {
        for (LADSPA_Handle h : instances)
            d->cleanup(h);
    }
    void Pass(uint32_t frames) {
        for (LADSPA_Handle h : instances)
            d->run(h, frames);
    }
};

void BM_HookOverRun(benchmark::State& state, const char* file, unsigned long index,
                    uint32_t chans) {
    const uint32_t frames = uint32_t(state.range(0));
    const LADSPA_Descriptor* d = Module(file, index);
    if (!d) {
        state.SkipWithError("the LADSPA module is not installed");
        return;
    }
    TBare bare(d, chans, frames);
    TLadspaRun host;
    if (!host.Choose(d) || !host.Make(chans, kRate)) {
        state.SkipWithError("the host refused the module");
        return;
    }
    std::vector<float> buf(size_t(frames) * chans);
    for (size_t i = 0; i < buf.size(); ++i)
        buf[i] = Signal(i);

    // Passes per round: about a quarter of a millisecond of the bare module, short enough that
    // most rounds run without the thread being moved or interrupted.
    int passes = 1;
    for (;;) {
        const double t0 = ThreadSeconds();
        for (int k = 0; k < passes; ++k)
            bare.Pass(frames);
        if (ThreadSeconds() - t0 > kRoundSeconds || passes > (1 << 20)) break;
        passes *= 2;
    }
    // Three sides a round: the host and the bare module twice. The second bare side measures
    // the method itself: its ratio to the first would be 1 on a quiet machine. The order goes
    // through all six permutations, so that no side always follows another's cache.
    static const int kOrders[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1},
                                      {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};
    std::vector<double> ratios, sames, bareNs, hostNs;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            double t[3] = {};
            for (int side : kOrders[round % 6]) {
                const double t0 = ThreadSeconds();
                if (side == 0) {
                    for (int k = 0; k < passes; ++k) {
                        host.Process(buf.data(), frames, chans);
                        benchmark::ClobberMemory();
                    }
                } else {
                    for (int k = 0; k < passes; ++k) {
                        bare.Pass(frames);
                        benchmark::ClobberMemory();
                    }
                }
                t[side] = ThreadSeconds() - t0;
            }
            const double tb = (t[1] + t[2]) / 2;
            ratios.push_back(t[0] / tb);
            sames.push_back(t[2] / t[1]);
            bareNs.push_back(tb / passes * 1e9);
            hostNs.push_back(t[0] / passes * 1e9);
        }
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio_min"] = ratios.front();
    state.counters["ratio_median"] = median(ratios);
    state.counters["ratio_max"] = ratios.back();
    state.counters["bare_vs_bare"] = median(sames);
    state.counters["bare_ns"] = median(bareNs);
    state.counters["host_ns"] = median(hostNs);
    state.counters["frames"] = frames;
}

void Sizes(benchmark::internal::Benchmark* b) {
    // 5, 10 and 100 ms of mixing at 44.1 kHz, and a decode channel's 1024-frame pull.
    for (int frames : {221, 441, 1024, 4410})
        b->Arg(frames);
    b->Iterations(1)->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK_CAPTURE(BM_HookOverRun, amp_mono, "/usr/lib/ladspa/amp.so", 0, 1)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_HookOverRun, amp_stereo, "/usr/lib/ladspa/amp.so", 1, 2)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_HookOverRun, amp_mono_on_stereo, "/usr/lib/ladspa/amp.so", 0, 2)
    ->Apply(Sizes);
BENCHMARK_CAPTURE(BM_HookOverRun, lpf_mono, "/usr/lib/ladspa/filter.so", 0, 1)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_HookOverRun, lpf_stereo, "/usr/lib/ladspa/filter.so", 0, 2)->Apply(Sizes);
BENCHMARK_MAIN();
