#include "LadspaRun.h"

#include <algorithm>
#include <cmath>
#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Frames per run() call at most: the lanes and the block of frames they come from stay in
// the first-level cache together.
constexpr uint32_t kBlock = 1024;

// NaN compares unequal to itself: a broken plug-in gives silence, not noise.
inline float Clean(float v) {
    return v == v ? v : 0.f;
}

// The copies run for every sample played, against plug-ins whose own run() may cost no more
// than a multiplication a sample: four frames a step with the processor's vectors where we
// know them, the plain loop elsewhere and for the last frames.
#if defined(__x86_64__)
// Eight frames a step where the processor has 256-bit vectors; the caller goes on from the
// frame returned.
__attribute__((target("avx2"))) uint32_t DeinterleaveWide(const float* block, float* l, float* r,
                                                           uint32_t n) {
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 a = _mm256_loadu_ps(block + 2 * i);     // l0 r0 l1 r1 | l2 r2 l3 r3
        const __m256 b = _mm256_loadu_ps(block + 2 * i + 8); // l4 r4 l5 r5 | l6 r6 l7 r7
        const __m256 ls = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)); // l0 l1 l4 l5 | l2 l3 l6 l7
        const __m256 rs = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        _mm256_storeu_ps(l + i, _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(ls), 0xD8)));
        _mm256_storeu_ps(r + i, _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(rs), 0xD8)));
    }
    return i;
}

__attribute__((target("avx2"))) uint32_t InterleaveWide(const float* l, const float* r, float* block,
                                                         uint32_t n) {
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256 a = _mm256_loadu_ps(l + i);
        __m256 b = _mm256_loadu_ps(r + i);
        a = _mm256_and_ps(a, _mm256_cmp_ps(a, a, _CMP_ORD_Q)); // NaN lanes to 0
        b = _mm256_and_ps(b, _mm256_cmp_ps(b, b, _CMP_ORD_Q));
        const __m256 lo = _mm256_unpacklo_ps(a, b); // l0 r0 l1 r1 | l4 r4 l5 r5
        const __m256 hi = _mm256_unpackhi_ps(a, b); // l2 r2 l3 r3 | l6 r6 l7 r7
        _mm256_storeu_ps(block + 2 * i, _mm256_permute2f128_ps(lo, hi, 0x20));
        _mm256_storeu_ps(block + 2 * i + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
    }
    return i;
}

const bool kWide = __builtin_cpu_supports("avx2");
#endif

void Deinterleave(const float* block, float* l, float* r, uint32_t n) {
    uint32_t i = 0;
#if defined(__x86_64__)
    if (kWide) i = DeinterleaveWide(block, l, r, n);
#endif
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4) {
        const __m128 a = _mm_loadu_ps(block + 2 * i);     // l0 r0 l1 r1
        const __m128 b = _mm_loadu_ps(block + 2 * i + 4); // l2 r2 l3 r3
        _mm_storeu_ps(l + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(r + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
#endif
    for (; i < n; ++i) {
        l[i] = block[2 * i];
        r[i] = block[2 * i + 1];
    }
}

void Interleave(const float* l, const float* r, float* block, uint32_t n) {
    uint32_t i = 0;
#if defined(__x86_64__)
    if (kWide) i = InterleaveWide(l, r, block, n);
#endif
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4) {
        __m128 a = _mm_loadu_ps(l + i);
        __m128 b = _mm_loadu_ps(r + i);
        a = _mm_and_ps(a, _mm_cmpeq_ps(a, a)); // NaN lanes to 0
        b = _mm_and_ps(b, _mm_cmpeq_ps(b, b));
        _mm_storeu_ps(block + 2 * i, _mm_unpacklo_ps(a, b));
        _mm_storeu_ps(block + 2 * i + 4, _mm_unpackhi_ps(a, b));
    }
#endif
    for (; i < n; ++i) {
        block[2 * i] = Clean(l[i]);
        block[2 * i + 1] = Clean(r[i]);
    }
}

// Looking costs no stores: the samples are written only in the rare pass that needs it.
void CleanInPlace(float* buf, uint32_t n) {
    uint32_t i = 0;
#if defined(__SSE2__)
    __m128 bad = _mm_setzero_ps();
    for (; i + 4 <= n; i += 4) {
        const __m128 a = _mm_loadu_ps(buf + i);
        bad = _mm_or_ps(bad, _mm_cmpunord_ps(a, a));
    }
    if (_mm_movemask_ps(bad)) i = 0;
#endif
    for (; i < n; ++i)
        buf[i] = Clean(buf[i]);
}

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
    fLaneStore.assign(lanes * perLane, 0.f);
    fIns.clear();
    fOuts.clear();
    for (size_t lane = 0; lane < lanes; ++lane) {
        float* in = fLaneStore.data() + lane * perLane;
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

// The common case, one vectorised pass each way.
void TLadspaRun::processStereo(float* buf, uint32_t frames) {
    float* const l = fIns[0];
    float* const r = fIns[1];
    const float* const ol = fOuts[0];
    const float* const or_ = fOuts[1];
    for (uint32_t done = 0; done < frames;) {
        const uint32_t n = std::min(kBlock, frames - done);
        float* block = buf + size_t(done) * 2;
        Deinterleave(block, l, r, n);
        for (LADSPA_Handle h : fInstances)
            fDesc->run(h, n);
        Interleave(ol, or_, block, n);
        done += n;
    }
}

// A mono channel is already the plug-in's lane: it runs on the channel's own samples.
void TLadspaRun::processMonoDirect(float* buf, uint32_t frames) {
    LADSPA_Handle h = fInstances[0];
    fDesc->connect_port(h, fLayout.ins[0], buf);
    fDesc->connect_port(h, fLayout.outs[0], buf);
    fDesc->run(h, frames);
    fDesc->connect_port(h, fLayout.ins[0], fIns[0]);
    fDesc->connect_port(h, fLayout.outs[0], fOuts[0]);
    CleanInPlace(buf, frames);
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
                block[i] = Clean(a[i] * 0.5f + b[i] * 0.5f);
        } else {
            for (size_t lane = 0; lane < lanes; ++lane) {
                const float* out = fOuts[lane];
                for (uint32_t i = 0; i < n; ++i)
                    block[size_t(i) * chans + lane] = Clean(out[i]);
            }
        }
        done += n;
    }
}
