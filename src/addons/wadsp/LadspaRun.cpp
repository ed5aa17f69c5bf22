#include "LadspaRun.h"

#include "LadspaKernels.h"

#include <algorithm>
#include <cmath>

namespace {

// Frames per run() call at most: the lanes and the block of frames they come from stay in
// the first-level cache together.
constexpr uint32_t kBlock = 1024;
// The lanes start on a cache line: the wide passes then store whole lines.
constexpr uintptr_t kLine = 64;

} // namespace

TLadspaLayout LadspaLayoutOf(const LADSPA_Descriptor* d) {
    TLadspaLayout l;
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

float LadspaDefaultValue(const LADSPA_PortRangeHint& h, uint32_t rate) {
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

bool TLadspaRun::Choose(const LADSPA_Descriptor* d) {
    const TLadspaLayout l = LadspaLayoutOf(d);
    if (!l.width) return false;
    Release();
    fDesc = d;
    fLayout = l;
    fInplaceBroken = LADSPA_IS_INPLACE_BROKEN(d->Properties);
    fWanted = std::make_unique<std::atomic<float>[]>(d->PortCount);
    for (unsigned long p = 0; p < d->PortCount; ++p)
        fWanted[p].store(d->PortRangeHints ? LadspaDefaultValue(d->PortRangeHints[p], 44100) : 0.f);
    fControls = l.controlsIn;
    fFreq = 44100; // the rate the defaults above are for
    return true;
}

bool TLadspaRun::Make(uint32_t chans, uint32_t freq) {
    Release();
    if (!fDesc || chans == 0 || freq == 0) return false;
    // Defaults that follow the rate move with it; a value the user set stays.
    if (fDesc->PortRangeHints && freq != fFreq)
        for (unsigned long p : fLayout.controlsIn) {
            const LADSPA_PortRangeHint& h = fDesc->PortRangeHints[p];
            if (LADSPA_IS_HINT_SAMPLE_RATE(h.HintDescriptor) &&
                fWanted[p].load() == LadspaDefaultValue(h, fFreq))
                fWanted[p].store(LadspaDefaultValue(h, freq));
        }
    fChans = chans;
    fFreq = freq;
    const size_t count = fLayout.width == 1 ? chans : 1;
    const size_t lanes = fLayout.width == 1 ? chans : 2;
    const size_t nports = fDesc->PortCount;
    fPorts.assign(nports * count, 0.f);
    // Each lane an input block and, for a plug-in that cannot run in place, an output block.
    const size_t perLane = fInplaceBroken ? 2 * kBlock : kBlock;
    fLaneStore.assign(lanes * perLane + kLine / sizeof(float), 0.f);
    const uintptr_t at = reinterpret_cast<uintptr_t>(fLaneStore.data());
    float* const base = reinterpret_cast<float*>((at + kLine - 1) & ~(kLine - 1));
    fIns.clear();
    fOuts.clear();
    fDirect = nullptr;
    for (size_t lane = 0; lane < lanes; ++lane) {
        float* in = base + lane * perLane;
        fIns.push_back(in);
        fOuts.push_back(fInplaceBroken ? in + kBlock : in);
    }
    for (size_t k = 0; k < count; ++k) {
        LADSPA_Handle h = fDesc->instantiate(fDesc, freq);
        if (!h) {
            Release();
            return false;
        }
        fInstances.push_back(h);
        float* own = &fPorts[k * nports];
        for (unsigned long p = 0; p < nports; ++p) {
            own[p] = fWanted[p].load();
            fDesc->connect_port(h, p, &own[p]);
        }
        // Audio lanes: a mono instance k takes lane k, a stereo one lanes 0 and 1.
        for (size_t a = 0; a < fLayout.ins.size(); ++a) {
            const size_t lane = fLayout.width == 1 ? k : a;
            fDesc->connect_port(h, fLayout.ins[a], fIns[lane]);
            fDesc->connect_port(h, fLayout.outs[a], fOuts[lane]);
        }
        if (fDesc->activate) fDesc->activate(h);
    }
    return true;
}

void TLadspaRun::Release() {
    for (LADSPA_Handle h : fInstances) {
        if (fDesc->deactivate) fDesc->deactivate(h);
        if (fDesc->cleanup) fDesc->cleanup(h);
    }
    fInstances.clear();
}

void TLadspaRun::Process(float* buf, uint32_t frames, uint32_t chans) {
    if (chans != fChans || fInstances.empty() || frames == 0) return;
    const size_t nports = fDesc->PortCount;
    for (size_t k = 0; k < fInstances.size(); ++k)
        for (unsigned long port : fControls)
            fPorts[k * nports + port] = fWanted[port].load(std::memory_order_relaxed);
    if (chans == 2)
        processStereo(buf, frames);
    else if (chans == 1 && fLayout.width == 1 && !fInplaceBroken)
        processMonoDirect(buf, frames);
    else
        processLanes(buf, frames, chans);
}

// The common case: one wide pass each way, the check for non-numbers made by the way out.
void TLadspaRun::processStereo(float* buf, uint32_t frames) {
    const TLadspaKernels& k = *fKernels;
    float* const l = fIns[0];
    float* const r = fIns[1];
    const float* const ol = fOuts[0];
    const float* const or_ = fOuts[1];
    for (uint32_t done = 0; done < frames;) {
        const uint32_t n = std::min(kBlock, frames - done);
        float* block = buf + size_t(done) * 2;
        k.split(block, l, r, n);
        for (LADSPA_Handle h : fInstances)
            fDesc->run(h, n);
        if (k.join(ol, or_, block, n)) LadspaZeroNonFinite(block, 2 * n);
        done += n;
    }
}

// A mono channel is already the plug-in's lane: it runs on the channel's own samples. The
// engine hands the same buffer pass after pass, so the ports move only when it changes; they
// stay on it between passes, which is harmless since only a pass runs the plug-in.
void TLadspaRun::processMonoDirect(float* buf, uint32_t frames) {
    LADSPA_Handle h = fInstances[0];
    if (buf != fDirect) {
        fDesc->connect_port(h, fLayout.ins[0], buf);
        fDesc->connect_port(h, fLayout.outs[0], buf);
        fDirect = buf;
    }
    fDesc->run(h, frames);
    // Looking costs no stores: the samples are written only in the rare pass that needs it.
    if (fKernels->anyNonFinite(buf, frames)) LadspaZeroNonFinite(buf, frames);
}

// Every other layout: more than two channels, a stereo module on a mono channel, or a mono
// module that needs an output block of its own.
void TLadspaRun::processLanes(float* buf, uint32_t frames, uint32_t chans) {
    const bool stereoOnMono = fLayout.width == 2 && chans == 1;
    const size_t lanes = fIns.size();
    for (uint32_t done = 0; done < frames;) {
        const uint32_t n = std::min(kBlock, frames - done);
        float* block = buf + size_t(done) * chans;
        for (size_t lane = 0; lane < lanes; ++lane) {
            float* in = fIns[lane];
            const size_t from = stereoOnMono ? 0 : lane;
            for (uint32_t i = 0; i < n; ++i)
                in[i] = block[size_t(i) * chans + from];
        }
        for (LADSPA_Handle h : fInstances)
            fDesc->run(h, n);
        if (stereoOnMono) {
            // Both halves back into the one channel.
            const float* a = fOuts[0];
            const float* b = fOuts[1];
            for (uint32_t i = 0; i < n; ++i)
                block[i] = LadspaFinite(a[i] * 0.5f + b[i] * 0.5f);
        } else {
            for (size_t lane = 0; lane < lanes; ++lane) {
                const float* out = fOuts[lane];
                for (uint32_t i = 0; i < n; ++i)
                    block[size_t(i) * chans + lane] = LadspaFinite(out[i]);
            }
        }
        done += n;
    }
}
