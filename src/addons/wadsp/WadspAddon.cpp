// orv_wadsp.so: the DSP plug-in host, over LADSPA. A plug-in is a LADSPA library; its
// descriptors are its modules. A started module runs on one channel through the engine's DSP
// hook: mono plug-ins get one instance per channel, stereo ones one instance for the pair.
//
// Every call here comes from the program's UI thread; only Process runs on the mixing thread,
// and it takes no lock and allocates nothing: instances and buffers are made before the hook
// is attached and freed only after the engine has confirmed the hook is gone.

#include "AddonDeclarations.h"
#include "AddonLog.h"
#include "AddonWadsp.h"

#include <ladspa.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kBlock = 4096; // frames per run() call at most

struct TLibrary {
    void* handle = nullptr;
    LADSPA_Descriptor_Function entry = nullptr;
    ~TLibrary() {
        if (handle) dlclose(handle);
    }
};

// Opens `file` and finds its descriptor function; false with the reason logged otherwise.
bool OpenLibrary(const char* file, TLibrary& lib) {
    if (!file || !*file) return false;
    lib.handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!lib.handle) {
        AddonLogReason("wadsp", dlerror());
        return false;
    }
    lib.entry =
        reinterpret_cast<LADSPA_Descriptor_Function>(dlsym(lib.handle, "ladspa_descriptor"));
    if (!lib.entry) {
        AddonLogReason("wadsp", "not a LADSPA library (no ladspa_descriptor)");
        return false;
    }
    return true;
}

std::vector<const LADSPA_Descriptor*> Descriptors(const TLibrary& lib) {
    std::vector<const LADSPA_Descriptor*> out;
    for (unsigned long i = 0; i < 1024; ++i) { // a bound against a library that never ends
        const LADSPA_Descriptor* d = lib.entry(i);
        if (!d) break;
        out.push_back(d);
    }
    return out;
}

// The audio layout of a descriptor: 1 (mono), 2 (stereo) or 0 (unusable here).
struct TLayout {
    int width = 0;
    std::vector<unsigned long> ins, outs, controlsIn, controlsOut;
};

TLayout LayoutOf(const LADSPA_Descriptor* d) {
    TLayout l;
    if (!d || !d->PortDescriptors || !d->instantiate || !d->connect_port || !d->run ||
        d->PortCount == 0 || d->PortCount > 4096)
        return l;
    for (unsigned long p = 0; p < d->PortCount; ++p) {
        const LADSPA_PortDescriptor pd = d->PortDescriptors[p];
        const bool in = LADSPA_IS_PORT_INPUT(pd), out = LADSPA_IS_PORT_OUTPUT(pd);
        if (in == out) return l; // neither or both: nonsense
        if (LADSPA_IS_PORT_AUDIO(pd))
            (in ? l.ins : l.outs).push_back(p);
        else if (LADSPA_IS_PORT_CONTROL(pd))
            (in ? l.controlsIn : l.controlsOut).push_back(p);
        else
            return l;
    }
    if (l.ins.size() == l.outs.size() && (l.ins.size() == 1 || l.ins.size() == 2))
        l.width = int(l.ins.size());
    return l;
}

const char* Text(const char* s) {
    return s ? s : "";
}

// The default a control port starts at, from its hints.
float DefaultValue(const LADSPA_PortRangeHint& h, uint32_t rate) {
    const LADSPA_PortRangeHintDescriptor d = h.HintDescriptor;
    float lo = h.LowerBound, hi = h.UpperBound;
    if (LADSPA_IS_HINT_SAMPLE_RATE(d)) {
        lo *= float(rate);
        hi *= float(rate);
    }
    const bool log = LADSPA_IS_HINT_LOGARITHMIC(d) && lo > 0 && hi > 0;
    const auto mix = [&](float w) {
        return log ? std::exp(std::log(lo) * (1 - w) + std::log(hi) * w) : lo * (1 - w) + hi * w;
    };
    float v = 0;
    switch (d & LADSPA_HINT_DEFAULT_MASK) {
    case LADSPA_HINT_DEFAULT_MINIMUM: v = lo; break;
    case LADSPA_HINT_DEFAULT_LOW: v = mix(0.25f); break;
    case LADSPA_HINT_DEFAULT_MIDDLE: v = mix(0.5f); break;
    case LADSPA_HINT_DEFAULT_HIGH: v = mix(0.75f); break;
    case LADSPA_HINT_DEFAULT_MAXIMUM: v = hi; break;
    case LADSPA_HINT_DEFAULT_0: v = 0; break;
    case LADSPA_HINT_DEFAULT_1: v = 1; break;
    case LADSPA_HINT_DEFAULT_100: v = 100; break;
    case LADSPA_HINT_DEFAULT_440: v = 440; break;
    default:
        // No default: the lower bound when there is one, else 0 pulled into the range.
        v = LADSPA_IS_HINT_BOUNDED_BELOW(d) ? lo : 0;
        if (LADSPA_IS_HINT_BOUNDED_ABOVE(d)) v = std::min(v, hi);
    }
    if (LADSPA_IS_HINT_INTEGER(d)) v = std::round(v);
    return std::isfinite(v) ? v : 0;
}

// One started module on (at most) one channel.
struct TPlugin {
    std::string file;
    TLibrary lib;
    std::vector<const LADSPA_Descriptor*> modules;
    const LADSPA_Descriptor* desc = nullptr; // the started module, null while stopped
    TLayout layout;
    std::vector<std::unique_ptr<std::atomic<float>>> wanted; // per port: set by the UI
    std::vector<float> ports;                                // per port, per instance
    bool inplaceBroken = false;

    // Attachment, all made before the hook goes on and freed after it comes off.
    HORVCHANNEL channel = 0;
    HORVDSP dsp = 0;
    uint32_t chans = 0, freq = 0;
    std::vector<LADSPA_Handle> instances;
    std::vector<std::vector<float>> inBuf, outBuf; // per plug-in lane
    std::vector<float*> outLanes;                  // where each lane's output is

    ~TPlugin() { Detach(); }

    bool Start(uint32_t module) {
        if (module >= modules.size()) return false;
        const TLayout l = LayoutOf(modules[module]);
        if (!l.width) return false;
        const HORVCHANNEL keep = channel;
        Detach();
        desc = modules[module];
        layout = l;
        inplaceBroken = LADSPA_IS_INPLACE_BROKEN(desc->Properties);
        wanted.clear();
        for (unsigned long p = 0; p < desc->PortCount; ++p)
            wanted.push_back(std::make_unique<std::atomic<float>>(
                desc->PortRangeHints ? DefaultValue(desc->PortRangeHints[p], 44100) : 0.f));
        return !keep || Attach(keep, 0);
    }

    void Stop() {
        Detach();
        desc = nullptr;
    }

    size_t Lanes() const { return layout.width == 1 ? chans : 2; }

    bool Attach(HORVCHANNEL ch, int32_t priority) {
        Detach();
        if (!desc) return false;
        TOrvChannelInfo info{};
        if (!OrvChannelGetInfo(ch, &info) || info.chans == 0 || info.freq == 0) return false;
        chans = info.chans;
        freq = info.freq;
        // Defaults that follow the rate are worked out now that the rate is known.
        if (desc->PortRangeHints)
            for (unsigned long p : layout.controlsIn)
                if (LADSPA_IS_HINT_SAMPLE_RATE(desc->PortRangeHints[p].HintDescriptor))
                    wanted[p]->store(DefaultValue(desc->PortRangeHints[p], freq));
        const size_t count = layout.width == 1 ? chans : 1;
        ports.assign(size_t(desc->PortCount) * count, 0.f);
        inBuf.assign(Lanes(), std::vector<float>(kBlock));
        outBuf = inplaceBroken ? inBuf : std::vector<std::vector<float>>();
        outLanes.clear();
        for (size_t lane = 0; lane < Lanes(); ++lane)
            outLanes.push_back((inplaceBroken ? outBuf : inBuf)[lane].data());
        for (size_t k = 0; k < count; ++k) {
            LADSPA_Handle h = desc->instantiate(desc, freq);
            if (!h) {
                AddonLogReason("wadsp", "the plug-in refused to start at this rate");
                Detach();
                return false;
            }
            instances.push_back(h);
            float* own = &ports[k * desc->PortCount];
            for (unsigned long p = 0; p < desc->PortCount; ++p) {
                own[p] = wanted[p]->load();
                desc->connect_port(h, p, &own[p]);
            }
            // Audio lanes: a mono instance k takes lane k, a stereo one lanes 0 and 1.
            for (size_t a = 0; a < layout.ins.size(); ++a) {
                const size_t lane = layout.width == 1 ? k : a;
                float* in = inBuf[lane].data();
                desc->connect_port(h, layout.ins[a], in);
                desc->connect_port(h, layout.outs[a], inplaceBroken ? outBuf[lane].data() : in);
            }
            if (desc->activate) desc->activate(h);
        }
        dsp = OrvChannelSetDSP(ch, &TPlugin::Process, this, priority);
        if (!dsp) {
            Detach();
            return false;
        }
        channel = ch;
        return true;
    }

    void Detach() {
        // Removal returns once the mixer has left Process: the instances are ours again.
        if (dsp) OrvChannelRemoveDSP(channel, dsp);
        dsp = 0;
        channel = 0;
        for (LADSPA_Handle h : instances) {
            if (desc->deactivate) desc->deactivate(h);
            if (desc->cleanup) desc->cleanup(h);
        }
        instances.clear();
    }

    static void Process(HORVDSP, HORVCHANNEL, float* buf, uint32_t frames, uint32_t chans,
                        uint32_t, void* user) {
        auto* p = static_cast<TPlugin*>(user);
        if (chans != p->chans) return;
        const size_t count = p->instances.size();
        const unsigned long nports = p->desc->PortCount;
        for (size_t k = 0; k < count; ++k)
            for (unsigned long port : p->layout.controlsIn)
                p->ports[k * nports + port] = p->wanted[port]->load(std::memory_order_relaxed);
        const bool stereoOnMono = p->layout.width == 2 && chans == 1;
        for (uint32_t done = 0; done < frames;) {
            const uint32_t n = std::min(kBlock, frames - done);
            float* block = buf + size_t(done) * chans;
            const size_t lanes = p->Lanes();
            float* const* outs = p->outLanes.data();
            if (chans == 2 && lanes == 2) {
                // The common case in one pass each way, which the compiler vectorises.
                float* l = p->inBuf[0].data();
                float* r = p->inBuf[1].data();
                for (uint32_t i = 0; i < n; ++i) {
                    l[i] = block[2 * i];
                    r[i] = block[2 * i + 1];
                }
                for (size_t k = 0; k < count; ++k)
                    p->desc->run(p->instances[k], n);
                const float* ol = outs[0];
                const float* or_ = outs[1];
                for (uint32_t i = 0; i < n; ++i) {
                    // NaN compares unequal to itself: a broken plug-in gives silence, not noise.
                    block[2 * i] = ol[i] == ol[i] ? ol[i] : 0.f;
                    block[2 * i + 1] = or_[i] == or_[i] ? or_[i] : 0.f;
                }
                done += n;
                continue;
            }
            for (size_t lane = 0; lane < lanes; ++lane) {
                float* in = p->inBuf[lane].data();
                const size_t from = stereoOnMono ? 0 : lane;
                for (uint32_t i = 0; i < n; ++i)
                    in[i] = block[size_t(i) * chans + from];
            }
            for (size_t k = 0; k < count; ++k)
                p->desc->run(p->instances[k], n);
            for (size_t lane = 0; lane < lanes; ++lane) {
                const float* out = outs[lane];
                if (stereoOnMono) {
                    // Both halves back into the one channel.
                    for (uint32_t i = 0; i < n; ++i)
                        block[i] = lane == 0 ? out[i] * 0.5f : block[i] + out[i] * 0.5f;
                    continue;
                }
                for (uint32_t i = 0; i < n; ++i) {
                    const float v = out[i];
                    block[size_t(i) * chans + lane] = v == v ? v : 0.f;
                }
            }
            done += n;
        }
    }
};

std::mutex gMutex; // the UI thread's calls against each other, never the mixing thread
std::map<uint32_t, std::unique_ptr<TPlugin>> gPlugins;
uint32_t gNextPlugin = 1;

TPlugin* Find(uint32_t plugin) {
    auto it = gPlugins.find(plugin);
    return it == gPlugins.end() ? nullptr : it->second.get();
}

// What the options page inspects, kept until the next inspection.
struct TInfo {
    TLibrary lib;
    std::string name;
    std::vector<std::string> modules;
    std::vector<uint32_t> flags;
};
std::unique_ptr<TInfo> gInfo;
std::string gText; // the last text handed out, valid until the next call

} // namespace

extern "C" {

__attribute__((visibility("default"))) bool OrvWADSP_Init(void*) {
    return true;
}

__attribute__((visibility("default"))) bool OrvWADSP_Free() {
    std::lock_guard lock(gMutex);
    gPlugins.clear();
    gInfo.reset();
    return true;
}

__attribute__((visibility("default"))) uint32_t OrvWADSP_Load(const char* file, int, int, int,
                                                              int, void*) {
    std::lock_guard lock(gMutex);
    auto p = std::make_unique<TPlugin>();
    if (!OpenLibrary(file, p->lib)) return 0;
    p->file = file;
    p->modules = Descriptors(p->lib);
    if (p->modules.empty()) return 0;
    const uint32_t h = gNextPlugin++;
    gPlugins[h] = std::move(p);
    return h;
}

__attribute__((visibility("default"))) bool OrvWADSP_Start(uint32_t plugin, uint32_t module,
                                                           uint32_t) {
    std::lock_guard lock(gMutex);
    TPlugin* p = Find(plugin);
    return p && p->Start(module);
}

__attribute__((visibility("default"))) bool OrvWADSP_Stop(uint32_t plugin) {
    std::lock_guard lock(gMutex);
    TPlugin* p = Find(plugin);
    if (!p) return false;
    p->Stop();
    return true;
}

__attribute__((visibility("default"))) bool OrvWADSP_FreeDSP(uint32_t plugin) {
    std::lock_guard lock(gMutex);
    return gPlugins.erase(plugin) > 0;
}

__attribute__((visibility("default"))) uint32_t
OrvWADSP_ChannelSetDSP(uint32_t plugin, HORVCHANNEL channel, int32_t priority) {
    std::lock_guard lock(gMutex);
    TPlugin* p = Find(plugin);
    if (!p || !p->Attach(channel, priority)) return 0;
    return p->dsp;
}

__attribute__((visibility("default"))) bool OrvWADSP_ChannelRemoveDSP(uint32_t plugin) {
    std::lock_guard lock(gMutex);
    TPlugin* p = Find(plugin);
    if (!p || !p->dsp) return false;
    p->Detach();
    return true;
}

__attribute__((visibility("default"))) HORVCHANNEL OrvWADSP_GetChannel(uint32_t plugin) {
    std::lock_guard lock(gMutex);
    TPlugin* p = Find(plugin);
    return p ? p->channel : 0;
}

__attribute__((visibility("default"))) bool OrvWADSP_SetSongTitle(uint32_t, const char*) {
    return true; // LADSPA plug-ins take no song information
}

__attribute__((visibility("default"))) bool OrvWADSP_SetFileName(uint32_t, const char*) {
    return true;
}

// ---- control ports of the started module ----

__attribute__((visibility("default"))) uint32_t OrvWADSP_GetControlCount(uint32_t plugin) {
    std::lock_guard lock(gMutex);
    TPlugin* p = Find(plugin);
    return p && p->desc ? uint32_t(p->layout.controlsIn.size()) : 0;
}

__attribute__((visibility("default"))) bool
OrvWADSP_GetControl(uint32_t plugin, uint32_t index, TOrvDspControl* out) {
    std::lock_guard lock(gMutex);
    TPlugin* p = Find(plugin);
    if (!p || !p->desc || !out || index >= p->layout.controlsIn.size()) return false;
    const unsigned long port = p->layout.controlsIn[index];
    *out = TOrvDspControl{};
    std::snprintf(out->name, sizeof out->name, "%s",
                  p->desc->PortNames ? Text(p->desc->PortNames[port]) : "");
    const uint32_t rate = p->freq ? p->freq : 44100;
    if (p->desc->PortRangeHints) {
        const LADSPA_PortRangeHint& h = p->desc->PortRangeHints[port];
        const float scale = LADSPA_IS_HINT_SAMPLE_RATE(h.HintDescriptor) ? float(rate) : 1.f;
        if (LADSPA_IS_HINT_BOUNDED_BELOW(h.HintDescriptor)) {
            out->flags |= ORV_DSP_CONTROL_MIN;
            out->min = h.LowerBound * scale;
        }
        if (LADSPA_IS_HINT_BOUNDED_ABOVE(h.HintDescriptor)) {
            out->flags |= ORV_DSP_CONTROL_MAX;
            out->max = h.UpperBound * scale;
        }
        if (LADSPA_IS_HINT_TOGGLED(h.HintDescriptor)) out->flags |= ORV_DSP_CONTROL_TOGGLE;
        if (LADSPA_IS_HINT_INTEGER(h.HintDescriptor)) out->flags |= ORV_DSP_CONTROL_INTEGER;
        if (LADSPA_IS_HINT_LOGARITHMIC(h.HintDescriptor)) out->flags |= ORV_DSP_CONTROL_LOG;
        out->def = DefaultValue(h, rate);
    }
    out->value = p->wanted[port]->load();
    return true;
}

__attribute__((visibility("default"))) bool OrvWADSP_SetControl(uint32_t plugin, uint32_t index,
                                                                float value) {
    std::lock_guard lock(gMutex);
    TPlugin* p = Find(plugin);
    if (!p || !p->desc || index >= p->layout.controlsIn.size() || !std::isfinite(value))
        return false;
    p->wanted[p->layout.controlsIn[index]]->store(value);
    return true;
}

// ---- inspection for the options page ----

__attribute__((visibility("default"))) bool OrvWADSP_PluginInfoLoad(const char* file) {
    std::lock_guard lock(gMutex);
    gInfo.reset();
    auto info = std::make_unique<TInfo>();
    if (!OpenLibrary(file, info->lib)) return false;
    const auto modules = Descriptors(info->lib);
    if (modules.empty()) return false;
    for (const LADSPA_Descriptor* d : modules) {
        info->modules.push_back(Text(d->Name));
        info->flags.push_back(LayoutOf(d).width ? ORV_DSP_MODULE_USABLE : 0);
    }
    // A library's own name: its first module's maker when all agree, else its file name.
    std::string name = file;
    name = name.substr(name.find_last_of('/') + 1);
    info->name = modules.size() == 1 ? Text(modules[0]->Name) : name;
    gInfo = std::move(info);
    return true;
}

__attribute__((visibility("default"))) const char* OrvWADSP_PluginInfoGetName() {
    std::lock_guard lock(gMutex);
    gText = gInfo ? gInfo->name : "";
    return gText.c_str();
}

__attribute__((visibility("default"))) uint32_t OrvWADSP_PluginInfoGetModuleCount() {
    std::lock_guard lock(gMutex);
    return gInfo ? uint32_t(gInfo->modules.size()) : 0;
}

__attribute__((visibility("default"))) const char* OrvWADSP_PluginInfoGetModuleName(uint32_t i) {
    std::lock_guard lock(gMutex);
    gText = gInfo && i < gInfo->modules.size() ? gInfo->modules[i] : "";
    return gText.c_str();
}

__attribute__((visibility("default"))) uint32_t OrvWADSP_PluginInfoGetModuleFlags(uint32_t i) {
    std::lock_guard lock(gMutex);
    return gInfo && i < gInfo->flags.size() ? gInfo->flags[i] : 0;
}

__attribute__((visibility("default"))) bool OrvWADSP_PluginInfoFree() {
    std::lock_guard lock(gMutex);
    gInfo.reset();
    return true;
}

__attribute__((visibility("default"))) const TOrvAddonDescriptor* OrvAddonGetDescriptor() {
    static const TOrvAddonEntry entries[] = {
        ORV_ADDON_ENTRY(OrvWADSP_Init),
        ORV_ADDON_ENTRY(OrvWADSP_Free),
        ORV_ADDON_ENTRY(OrvWADSP_Load),
        ORV_ADDON_ENTRY(OrvWADSP_Start),
        ORV_ADDON_ENTRY(OrvWADSP_Stop),
        ORV_ADDON_ENTRY(OrvWADSP_FreeDSP),
        ORV_ADDON_ENTRY(OrvWADSP_ChannelSetDSP),
        ORV_ADDON_ENTRY(OrvWADSP_ChannelRemoveDSP),
        ORV_ADDON_ENTRY(OrvWADSP_GetChannel),
        ORV_ADDON_ENTRY(OrvWADSP_SetSongTitle),
        ORV_ADDON_ENTRY(OrvWADSP_SetFileName),
        ORV_ADDON_ENTRY(OrvWADSP_GetControlCount),
        ORV_ADDON_ENTRY(OrvWADSP_GetControl),
        ORV_ADDON_ENTRY(OrvWADSP_SetControl),
        ORV_ADDON_ENTRY(OrvWADSP_PluginInfoLoad),
        ORV_ADDON_ENTRY(OrvWADSP_PluginInfoGetName),
        ORV_ADDON_ENTRY(OrvWADSP_PluginInfoGetModuleCount),
        ORV_ADDON_ENTRY(OrvWADSP_PluginInfoGetModuleName),
        ORV_ADDON_ENTRY(OrvWADSP_PluginInfoGetModuleFlags),
        ORV_ADDON_ENTRY(OrvWADSP_PluginInfoFree),
    };
    static const TOrvAddonDescriptor d = OrvAddonDescribe(kOrvWadspAddon, nullptr, entries);
    return &d;
}

} // extern "C"
