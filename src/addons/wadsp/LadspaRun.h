#pragma once
// One LADSPA module made to run on a channel's interleaved float frames: its instances (one
// per channel for a mono module, one for the pair for a stereo one), its control values and
// the pass the engine's DSP hook makes over every block the channel plays.
//
// Make and Release run on the UI thread while no pass can run; Process runs on the mixing
// thread and takes no lock, allocates nothing and looks nothing up: everything it touches is
// worked out by Make.

#include "LadspaKernels.h"

#include <ladspa.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// The audio layout of a descriptor: width 1 (mono), 2 (stereo) or 0 (unusable here).
struct TLadspaLayout {
    int width = 0;
    std::vector<unsigned long> ins, outs, controlsIn, controlsOut;
};
TLadspaLayout LadspaLayoutOf(const LADSPA_Descriptor* d);

// The value a control port starts at, from its hints, at `rate`.
float LadspaDefaultValue(const LADSPA_PortRangeHint& h, uint32_t rate);

class TLadspaRun {
public:
    ~TLadspaRun() { Release(); }

    // Chooses the module (no instance yet): every control port at its default. False when
    // the module has no layout this host runs.
    bool Choose(const LADSPA_Descriptor* d);
    const LADSPA_Descriptor* Descriptor() const { return fDesc; }
    const TLadspaLayout& Layout() const { return fLayout; }

    // Instances for `chans` channels at `freq`; false (nothing made) when the plug-in refuses.
    bool Make(uint32_t chans, uint32_t freq);
    void Release();
    bool Made() const { return !fInstances.empty(); }
    uint32_t Chans() const { return fChans; }
    uint32_t Freq() const { return fFreq; }

    // Control values by port number; a pass takes the newest at its start.
    float Wanted(unsigned long port) const { return fWanted[port].load(); }
    void SetWanted(unsigned long port, float v) { fWanted[port].store(v, std::memory_order_relaxed); }

    // In place over `frames` interleaved frames of `chans` channels. What the plug-in leaves
    // that is NaN or infinite comes out as 0.
    void Process(float* buf, uint32_t frames, uint32_t chans);

    // The vector passes to use (the processor's widest unless a test picks another level).
    void UseKernels(const TLadspaKernels& k) { fKernels = &k; }

private:
    void processStereo(float* buf, uint32_t frames);
    void processMonoDirect(float* buf, uint32_t frames);
    void processLanes(float* buf, uint32_t frames, uint32_t chans);

    const LADSPA_Descriptor* fDesc = nullptr;
    TLadspaLayout fLayout;
    bool fInplaceBroken = false;
    std::unique_ptr<std::atomic<float>[]> fWanted; // per port: set by the UI
    std::vector<float> fPorts;                     // per port, per instance
    std::vector<unsigned long> fControls;          // control inputs, fed each pass
    uint32_t fChans = 0, fFreq = 0;
    std::vector<LADSPA_Handle> fInstances;
    std::vector<float> fLaneStore;                 // the lanes' in and out buffers, in one block
    std::vector<float*> fIns, fOuts;               // per lane
    float* fDirect = nullptr;                      // the mono channel the ports are on, if any
    const TLadspaKernels* fKernels = &LadspaKernels();
};
