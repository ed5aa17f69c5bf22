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
#include "LadspaRun.h"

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

const char* Text(const char* s) {
    return s ? s : "";
}

// One started module on (at most) one channel.
struct TPlugin {
    std::string file;
    TLibrary lib;
    std::vector<const LADSPA_Descriptor*> modules;
    TLadspaRun run;      // the started module and, while attached, its instances
    bool started = false;

    // Attachment: instances made before the hook goes on, freed after it comes off.
    HORVCHANNEL channel = 0;
    HORVDSP dsp = 0;

    ~TPlugin() { Detach(); }

    const LADSPA_Descriptor* Started() const { return started ? run.Descriptor() : nullptr; }

    bool Start(uint32_t module) {
        if (module >= modules.size() || !LadspaLayoutOf(modules[module]).width) return false;
        const HORVCHANNEL keep = channel;
        Detach();
        started = run.Choose(modules[module]);
        return started && (!keep || Attach(keep, 0));
    }

    void Stop() {
        Detach();
        started = false;
    }

    bool Attach(HORVCHANNEL ch, int32_t priority) {
        Detach();
        if (!started) return false;
        TOrvChannelInfo info{};
        if (!OrvChannelGetInfo(ch, &info) || info.chans == 0 || info.freq == 0) return false;
        if (!run.Make(info.chans, info.freq)) {
            AddonLogReason("wadsp", "the plug-in refused to start at this rate");
            return false;
        }
        dsp = OrvChannelSetDSP(ch, &TPlugin::Process, &run, priority);
        if (!dsp) {
            run.Release();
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
        run.Release();
    }

    static void Process(HORVDSP, HORVCHANNEL, float* buf, uint32_t frames, uint32_t chans,
                        uint32_t, void* user) {
        static_cast<TLadspaRun*>(user)->Process(buf, frames, chans);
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
    return p && p->Started() ? uint32_t(p->run.Layout().controlsIn.size()) : 0;
}

__attribute__((visibility("default"))) bool
OrvWADSP_GetControl(uint32_t plugin, uint32_t index, TOrvDspControl* out) {
    std::lock_guard lock(gMutex);
    TPlugin* p = Find(plugin);
    const LADSPA_Descriptor* d = p ? p->Started() : nullptr;
    if (!d || !out || index >= p->run.Layout().controlsIn.size()) return false;
    const unsigned long port = p->run.Layout().controlsIn[index];
    *out = TOrvDspControl{};
    std::snprintf(out->name, sizeof out->name, "%s",
                  d->PortNames ? Text(d->PortNames[port]) : "");
    const uint32_t rate = p->run.Freq();
    if (d->PortRangeHints) {
        const LADSPA_PortRangeHint& h = d->PortRangeHints[port];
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
        out->def = LadspaDefaultValue(h, rate);
    }
    out->value = p->run.Wanted(port);
    return true;
}

__attribute__((visibility("default"))) bool OrvWADSP_SetControl(uint32_t plugin, uint32_t index,
                                                                float value) {
    std::lock_guard lock(gMutex);
    TPlugin* p = Find(plugin);
    if (!p || !p->Started() || index >= p->run.Layout().controlsIn.size() || !std::isfinite(value))
        return false;
    p->run.SetWanted(p->run.Layout().controlsIn[index], value);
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
        info->flags.push_back(LadspaLayoutOf(d).width ? ORV_DSP_MODULE_USABLE : 0);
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
