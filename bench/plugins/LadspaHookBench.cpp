// A LADSPA module on 44.1 kHz stereo, 60 s: its own run() alone (called directly, no host),
// then the same module through the DSP add-on on a decode channel that already runs the
// equalizer's chain. The figures that count: "hook_overhead" (what the hook adds around run(),
// as a share of run()) and "x_realtime" of the whole chain (equalizer + plug-in).
#include "AddonLoader.h"
#include "AudioFixtures.h"
#include "DspHost.h"
#include "PulseTestServer.h"

#include <benchmark/benchmark.h>
#include <ctime>
#include <dlfcn.h>
#include <ladspa.h>
#include <string>
#include <vector>

namespace {

constexpr double kSeconds = 60;
constexpr uint32_t kBlock = 1024;

const std::string& fixture() {
    static const std::string file = [] {
        const std::string dir = MakeTempFolder("plugbench");
        const std::string f = dir + "/tone.wav";
        MakeTwoTone(f, 440, 5000, kSeconds, 0.3);
        return f;
    }();
    return file;
}

double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The module's run() on 60 s of stereo, one instance per lane as the host makes them.
double runAlone(const char* file, int module) {
    void* lib = dlopen(file, RTLD_NOW);
    if (!lib) return -1;
    auto entry = reinterpret_cast<LADSPA_Descriptor_Function>(dlsym(lib, "ladspa_descriptor"));
    const LADSPA_Descriptor* d = entry ? entry(module) : nullptr;
    if (!d) return -1;
    std::vector<LADSPA_Data> controls(d->PortCount, 1.f);
    std::vector<std::vector<float>> lanes(2, std::vector<float>(kBlock, 0.1f));
    int audioIns = 0;
    for (unsigned long p = 0; p < d->PortCount; ++p)
        audioIns += LADSPA_IS_PORT_AUDIO(d->PortDescriptors[p]) &&
                    LADSPA_IS_PORT_INPUT(d->PortDescriptors[p]);
    const int instances = audioIns == 1 ? 2 : 1;
    std::vector<LADSPA_Handle> hs;
    for (int k = 0; k < instances; ++k) {
        LADSPA_Handle h = d->instantiate(d, 44100);
        int lane = k;
        for (unsigned long p = 0; p < d->PortCount; ++p) {
            if (LADSPA_IS_PORT_CONTROL(d->PortDescriptors[p])) {
                d->connect_port(h, p, &controls[p]);
            } else {
                d->connect_port(h, p, lanes[size_t(lane % 2)].data());
                if (LADSPA_IS_PORT_OUTPUT(d->PortDescriptors[p])) ++lane;
            }
        }
        if (d->activate) d->activate(h);
        hs.push_back(h);
    }
    const uint64_t frames = uint64_t(kSeconds * 44100);
    const double t0 = threadSeconds();
    for (uint64_t done = 0; done < frames; done += kBlock)
        for (LADSPA_Handle h : hs)
            d->run(h, kBlock);
    const double s = threadSeconds() - t0;
    for (LADSPA_Handle h : hs)
        d->cleanup(h);
    dlclose(lib);
    return s;
}

// Pulls the whole file through a decode channel: plain, with the equalizer's chain, or with
// the chain and the plug-in.
double pullAll(bool chain, const char* plugin, int module) {
    const uint32_t h = OrvStreamCreateFile(false, fixture().c_str(), 0, 0, ORV_STREAM_DECODE);
    if (!h) return -1;
    if (chain) {
        const uint32_t eq = OrvChannelSetFX(h, ORV_FX_PEAKEQ, 3);
        const float centres[10] = {31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
        for (int b = 0; b < 10; ++b) {
            const TOrvPeakEqParams p{b, 1.0f, 0, centres[b], float(b % 2 ? 6 : -6),
                                     ORV_FX_CHAN_ALL};
            OrvFXSetParameters(eq, &p);
        }
        const TOrvCompressorParams c{3, 10, 200, -20, 3, 4};
        OrvFXSetParameters(OrvChannelSetFX(h, ORV_FX_COMPRESSOR, 2), &c);
        const TOrvDampParams d{26000, 1000, 0.02f, 1, 0.5f, ORV_FX_CHAN_ALL};
        OrvFXSetParameters(OrvChannelSetFX(h, ORV_FX_DAMP, 0), &d);
    }
    TDspHost host;
    if (plugin && !host.Apply(plugin, module, h)) return -1;
    std::vector<char> buf(kBlock * 4);
    const double t0 = threadSeconds();
    while (OrvChannelGetData(h, buf.data(), uint32_t(buf.size())) != ORV_DATA_ERROR) {
    }
    const double s = threadSeconds() - t0;
    host.Clear();
    OrvStreamFree(h);
    return s;
}

void BM_Plugin(benchmark::State& state, const char* file, int module) {
    OrvInit(0, 44100, 0, nullptr);
    LoadAddonsFrom(ORVESSA_BIN_DIR);
    double alone = 0, plain = 0, eq = 0, both = 0;
    int runs = 0;
    for (auto _ : state) {
        alone += runAlone(file, module);
        plain += pullAll(false, nullptr, 0);
        eq += pullAll(true, nullptr, 0);
        both += pullAll(true, file, module);
        ++runs;
    }
    alone /= runs;
    plain /= runs;
    eq /= runs;
    both /= runs;
    state.counters["run_alone_s"] = alone;
    state.counters["hook_s"] = both - eq;
    state.counters["hook_overhead"] = alone > 0 ? (both - eq - alone) / alone : 0;
    state.counters["x_realtime"] = both - plain > 0 ? kSeconds / (both - plain) : 0;
    UnloadAddons();
    OrvFree();
}

} // namespace

BENCHMARK_CAPTURE(BM_Plugin, amp_stereo, "/usr/lib/ladspa/amp.so", 1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Plugin, lpf_mono_pair, "/usr/lib/ladspa/filter.so", 0)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
