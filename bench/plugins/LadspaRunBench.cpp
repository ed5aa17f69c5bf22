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

// The bare module: its instances on deinterleaved lanes, in place. The lanes are the halves
// (or the whole, for one channel) of the very block the host works on, so that both sides
// touch the same memory and find it in the same state.
struct TBare {
    const LADSPA_Descriptor* d;
    std::vector<LADSPA_Handle> instances;
    std::vector<float> controls;

    TBare(const LADSPA_Descriptor* desc, uint32_t chans, uint32_t frames, float* block) : d(desc) {
        const TLadspaLayout l = LadspaLayoutOf(d);
        const size_t count = l.width == 1 ? chans : 1;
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
                float* lane = block + size_t(l.width == 1 ? k : a) * frames;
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

// `isa`: the host's vector passes at that level rather than the processor's widest.
void BM_HookOverRun(benchmark::State& state, const char* file, unsigned long index,
                    uint32_t chans, int isa) {
    const uint32_t frames = uint32_t(state.range(0));
    const LADSPA_Descriptor* d = Module(file, index);
    if (!d) {
        state.SkipWithError("the LADSPA module is not installed");
        return;
    }
    const TLadspaKernels* kernels = isa < 0 ? &LadspaKernels() : LadspaKernelsOf(TLadspaIsa(isa));
    if (!kernels) {
        state.SkipWithError("the processor lacks these instructions");
        return;
    }
    // The engine's buffer is an ordinary vector of floats, aligned as the allocator gives it.
    std::vector<float> buf(size_t(frames) * chans);
    for (size_t i = 0; i < buf.size(); ++i)
        buf[i] = Signal(i);
    TBare bare(d, chans, frames, buf.data());
    TLadspaRun host;
    host.UseKernels(*kernels);
    if (!host.Choose(d) || !host.Make(chans, kRate)) {
        state.SkipWithError("the host refused the module");
        return;
    }
    state.SetLabel(kernels->name);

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

constexpr int kBest = -1;
constexpr int kAvx2 = int(TLadspaIsa::Avx2);
constexpr int kSse2 = int(TLadspaIsa::Sse2);
const char* const kAmp = "/usr/lib/ladspa/amp.so";
const char* const kFilter = "/usr/lib/ladspa/filter.so";

BENCHMARK_CAPTURE(BM_HookOverRun, amp_mono, kAmp, 0, 1, kBest)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_HookOverRun, amp_stereo, kAmp, 1, 2, kBest)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_HookOverRun, amp_mono_on_stereo, kAmp, 0, 2, kBest)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_HookOverRun, lpf_mono, kFilter, 0, 1, kBest)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_HookOverRun, lpf_stereo, kFilter, 0, 2, kBest)->Apply(Sizes);
// The narrower passes, as processors without 512-bit (or 256-bit) vectors run them.
BENCHMARK_CAPTURE(BM_HookOverRun, amp_mono_avx2, kAmp, 0, 1, kAvx2)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_HookOverRun, amp_stereo_avx2, kAmp, 1, 2, kAvx2)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_HookOverRun, amp_mono_sse2, kAmp, 0, 1, kSse2)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_HookOverRun, amp_stereo_sse2, kAmp, 1, 2, kSse2)->Apply(Sizes);
BENCHMARK_MAIN();
