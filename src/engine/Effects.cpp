/*
 * Four audio effects run in place on blocks of interleaved float samples: a peaking equaliser, a
 * compressor, a reverb and a dynamic amplifier, each made by CreateEffect. TEffect splits the work
 * between two threads. On the caller's side, SetParameters validates the values, then copies them
 * into the subclass's pending state under the mutex and raises fDirty. On the processing side,
 * Process takes the pending state with a try_lock, so it never waits, then applies any requested
 * reset, then calls Run. Each subclass supplies Validate, CopyIn/CopyOut on its pending copy,
 * ApplyPending to move that into its active state, ClearState and Run.
 */
#include "Effects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {
// Sets the size of the per-channel filter state in each equaliser band and the channel index limit
// in its validation.
constexpr int kMaxChans = 8;
constexpr double kPi = 3.14159265358979323846;
// Decibels to amplitude: 0 dB gives 1.0 and -6 dB gives about 0.501.
inline float DbToLin(double db) {
    return float(std::pow(10.0, db / 20.0));
}
inline bool Finite(float v) {
    return std::isfinite(v);
}
} // namespace

// Validation runs on the caller's struct before the lock is taken. CopyIn may clamp the values.
// fDirty is raised only after the copy is complete.
bool TEffect::SetParameters(const void* params) {
    if (!params || !Validate(params)) return false;
    std::lock_guard<std::mutex> lock(fMutex);
    CopyIn(params);
    fDirty = true;
    return true;
}

// The values come from the pending state, so a value just set is read back even before the
// processing thread has applied it.
bool TEffect::GetParameters(void* params) {
    if (!params) return false;
    std::lock_guard<std::mutex> lock(fMutex);
    CopyOut(params);
    return true;
}

// Each block runs in this order: take the pending parameters, then a requested reset, then the
// processing.
void TEffect::Process(float* data, int frames, int chans, int rate) {
    // The processing thread never waits for a caller: a change that arrives while the
    // caller holds the lock is taken at the next block.
    if (fDirty && fMutex.try_lock()) {
        ApplyPending();
        fDirty = false;
        fMutex.unlock();
    }
    // The reset flag is consumed atomically, so one request clears the state once.
    if (fResetPending.exchange(false)) ClearState();
    Run(data, frames, std::min(chans, kMaxChans), rate);
}

namespace {

// ---------------- peaking equaliser (RBJ biquads) ----------------
struct TBiquad {
    // The default coefficients form an identity filter.
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

// Up to 64 peaking bands in series. When a band's parameters or the rate change, its coefficients
// ramp from the current set to the new design over one block.
class TPeakEq final : public TEffect {
    static constexpr int kMaxBands = 64;
    struct TBand {
        TOrvPeakEqParams p{};
        TBiquad cur, target;
        // Per-channel state of the transposed direct form II filter.
        double z1[kMaxChans]{}, z2[kMaxChans]{};
        bool needCalc = true;
    };

protected:
    bool Validate(const void* params) const override {
        const auto* p = static_cast<const TOrvPeakEqParams*>(params);
        // lChannel -1 selects all channels; otherwise it must be a valid channel index.
        return p->lBand >= 0 && p->lBand < kMaxBands && Finite(p->fBandwidth) && Finite(p->fQ) &&
               Finite(p->fCenter) && Finite(p->fGain) && p->lChannel >= -1 &&
               p->lChannel < kMaxChans;
    }
    size_t ParamSize() const override { return sizeof(TOrvPeakEqParams); }
    void CopyIn(const void* params) override {
        const auto& p = *static_cast<const TOrvPeakEqParams*>(params);
        // Setting the band one past the last adds a band; further ones fill the gap.
        if (p.lBand >= fPendingCount) {
            // The filler bands have 0 dB gain at 1000 Hz on all channels, which designs to an
            // identity filter. For example, setting band 3 when one band exists adds bands 1 and 2
            // as fillers and brings the count to 4.
            for (int i = fPendingCount; i < p.lBand; ++i)
                fPending[size_t(i)] = TOrvPeakEqParams{i, 1.f, 0.f, 1000.f, 0.f, -1};
            fPendingCount = p.lBand + 1;
        }
        fPending[size_t(p.lBand)] = p;
        // The gain is limited to ±15 dB.
        fPending[size_t(p.lBand)].fGain = std::clamp(p.fGain, -15.f, 15.f);
    }
    void CopyOut(void* params) const override {
        auto& p = *static_cast<TOrvPeakEqParams*>(params);
        // The caller's lBand picks the band to report. An out-of-range lBand reports band 0 when
        // any band exists, and the whole struct, lBand included, is overwritten.
        if (p.lBand >= 0 && p.lBand < fPendingCount)
            p = fPending[size_t(p.lBand)];
        else if (fPendingCount > 0)
            p = fPending[0];
    }
    // New bands start with empty state. Bands whose parameters differ byte for byte are marked for
    // redesign. Unchanged bands keep their coefficients and state, so they neither ramp nor click.
    void ApplyPending() override {
        for (int i = 0; i < fPendingCount; ++i) {
            if (i >= fCount) {
                fBands[size_t(i)] = TBand{};
            }
            if (std::memcmp(&fBands[size_t(i)].p, &fPending[size_t(i)], sizeof(TOrvPeakEqParams)) ||
                i >= fCount) {
                fBands[size_t(i)].p = fPending[size_t(i)];
                fBands[size_t(i)].needCalc = true;
            }
        }
        fCount = fPendingCount;
    }
    void ClearState() override {
        for (auto& b : fBands) {
            std::fill(std::begin(b.z1), std::end(b.z1), 0.0);
            std::fill(std::begin(b.z2), std::end(b.z2), 0.0);
        }
    }
    void Run(float* data, int frames, int chans, int rate) override {
        // A new rate invalidates every design, so all bands are redesigned.
        if (rate != fRate) {
            fRate = rate;
            for (int i = 0; i < fCount; ++i)
                fBands[size_t(i)].needCalc = true;
        }
        // Bands that change this block ramp their coefficients one by one; the steady ones
        // run together, sample by sample, so the processor overlaps their filter chains.
        TBand* steady[kMaxBands];
        int steadyCount = 0;
        for (int bi = 0; bi < fCount; ++bi) {
            TBand& b = fBands[size_t(bi)];
            bool ramp = false;
            if (b.needCalc) {
                b.target = Design(b.p, rate);
                b.needCalc = false;
                ramp = true;
            }
            // A 0 dB band that is not ramping and is already identity would not change the sound,
            // so it is skipped.
            if (b.p.fGain == 0.f && !ramp && IsIdentity(b.cur)) continue;
            if (!ramp) {
                steady[steadyCount++] = &b;
                continue;
            }
            const TBiquad from = b.cur, to = b.target;
            for (int c = 0; c < chans; ++c) {
                if (b.p.lChannel >= 0 && b.p.lChannel != c) continue;
                double z1 = b.z1[c], z2 = b.z2[c];
                TBiquad q = to;
                for (int i = 0; i < frames; ++i) {
                    // t runs from 1/frames up to exactly 1, so the last sample uses the target
                    // coefficients. With 4 frames, t is 0.25, 0.5, 0.75 and 1.
                    const double t = double(i + 1) / frames;
                    q.b0 = from.b0 + (to.b0 - from.b0) * t;
                    q.b1 = from.b1 + (to.b1 - from.b1) * t;
                    q.b2 = from.b2 + (to.b2 - from.b2) * t;
                    q.a1 = from.a1 + (to.a1 - from.a1) * t;
                    q.a2 = from.a2 + (to.a2 - from.a2) * t;
                    float& s = data[i * chans + c];
                    // transposed direct form II
                    const double y = q.b0 * s + z1;
                    z1 = q.b1 * s - q.a1 * y + z2;
                    z2 = q.b2 * s - q.a2 * y;
                    s = float(y);
                }
                // Tiny state values are flushed to zero, so silence does not leave denormals
                // behind.
                b.z1[c] = std::abs(z1) < 1e-20 ? 0 : z1;
                b.z2[c] = std::abs(z2) < 1e-20 ? 0 : z2;
            }
            // After the ramp the band counts as steady from the next block on.
            b.cur = to;
        }
        if (steadyCount == 0) return;
        // For each channel, the steady bands run in series: each band's output is the next band's
        // input.
        for (int c = 0; c < chans; ++c) {
            // This channel's bands, with their state in locals.
            TBiquad q[kMaxBands];
            double z1[kMaxBands], z2[kMaxBands];
            int n = 0;
            int which[kMaxBands];
            for (int k = 0; k < steadyCount; ++k) {
                const TBand& b = *steady[k];
                if (b.p.lChannel >= 0 && b.p.lChannel != c) continue;
                q[n] = b.cur;
                z1[n] = b.z1[c];
                z2[n] = b.z2[c];
                which[n++] = k;
            }
            for (int i = 0; i < frames; ++i) {
                double x = data[i * chans + c];
                for (int k = 0; k < n; ++k) {
                    const double y = q[k].b0 * x + z1[k];
                    z1[k] = q[k].b1 * x - q[k].a1 * y + z2[k];
                    z2[k] = q[k].b2 * x - q[k].a2 * y;
                    x = y;
                }
                data[i * chans + c] = float(x);
            }
            // Denormals would slow the mixing thread to a crawl on silence.
            for (int k = 0; k < n; ++k) {
                TBand& b = *steady[which[k]];
                b.z1[c] = std::abs(z1[k]) < 1e-20 ? 0 : z1[k];
                b.z2[c] = std::abs(z2[k]) < 1e-20 ? 0 : z2[k];
            }
        }
    }

private:
    // With b0 = 1, b1 = a1 and b2 = a2 the numerator equals the denominator, so the filter passes
    // its input unchanged. Design yields exactly this at 0 dB.
    static bool IsIdentity(const TBiquad& q) { return q.b0 == 1 && q.b1 == q.a1 && q.b2 == q.a2; }
    // RBJ peaking design. The centre is clamped to [1, 0.49 × rate] to stay below Nyquist. Q is
    // used when positive; otherwise the bandwidth in octaves is used, clamped to 0.1–10. At 6 dB,
    // A ≈ 1.413, and 1000 Hz at 48000 Hz gives w0 ≈ 0.1309.
    static TBiquad Design(const TOrvPeakEqParams& p, int rate) {
        TBiquad q;
        const double f0 = std::clamp(double(p.fCenter), 1.0, rate * 0.49);
        const double A = std::pow(10.0, p.fGain / 40.0);
        const double w0 = 2 * kPi * f0 / rate;
        const double sn = std::sin(w0), cs = std::cos(w0);
        double alpha;
        if (p.fQ > 0)
            alpha = sn / (2 * p.fQ);
        else {
            const double bw = std::clamp(double(p.fBandwidth), 0.1, 10.0);
            alpha = sn * std::sinh(std::log(2.0) / 2 * bw * w0 / sn);
        }
        const double a0 = 1 + alpha / A;
        q.b0 = (1 + alpha * A) / a0;
        q.b1 = -2 * cs / a0;
        q.b2 = (1 - alpha * A) / a0;
        q.a1 = -2 * cs / a0;
        q.a2 = (1 - alpha / A) / a0;
        return q;
    }
    // The pending state is written by the caller under the mutex. The bands are touched only by
    // ApplyPending and Run on the processing thread.
    std::array<TOrvPeakEqParams, kMaxBands> fPending{};
    int fPendingCount = 0;
    std::array<TBand, kMaxBands> fBands{};
    int fCount = 0;
    int fRate = 0;
};

// ---------------- compressor ----------------
class TCompressor final : public TEffect {
public:
    TCompressor() { fPending = fActive = {0.f, 10.f, 200.f, -20.f, 3.f, 4.f}; }

protected:
    bool Validate(const void* params) const override {
        const auto* p = static_cast<const TOrvCompressorParams*>(params);
        return Finite(p->fGain) && Finite(p->fAttack) && Finite(p->fRelease) &&
               Finite(p->fThreshold) && Finite(p->fRatio) && Finite(p->fPredelay);
    }
    size_t ParamSize() const override { return sizeof(TOrvCompressorParams); }
    // Each value is clamped: attack 0.01–500 ms, release 50–3000 ms, threshold -60–0 dB, ratio
    // 1–100, makeup ±60 dB and look-ahead 0–4 ms.
    void CopyIn(const void* params) override {
        auto p = *static_cast<const TOrvCompressorParams*>(params);
        p.fGain = std::clamp(p.fGain, -60.f, 60.f);
        p.fAttack = std::clamp(p.fAttack, 0.01f, 500.f);
        p.fRelease = std::clamp(p.fRelease, 50.f, 3000.f);
        p.fThreshold = std::clamp(p.fThreshold, -60.f, 0.f);
        p.fRatio = std::clamp(p.fRatio, 1.f, 100.f);
        p.fPredelay = std::clamp(p.fPredelay, 0.f, 4.f);
        fPending = p;
    }
    void CopyOut(void* params) const override {
        *static_cast<TOrvCompressorParams*>(params) = fPending;
    }
    void ApplyPending() override { fActive = fPending; }
    void ClearState() override {
        fEnv = 0;
        fGainFrom = fGainTo = 1.0;
        fStep = 0;
        std::fill(fDelay.begin(), fDelay.end(), 0.f);
    }
    void Run(float* data, int frames, int chans, int rate) override {
        // The look-ahead turns from milliseconds into frames: 4 ms at 48000 Hz gives 192 frames.
        // The line holds one frame more than that.
        const int delayFrames = int(fActive.fPredelay * rate / 1000.0);
        const size_t need = size_t((delayFrames + 1) * chans);
        // A new look-ahead or channel count rebuilds the delay line empty, which drops the samples
        // it held.
        if (fDelay.size() != need || fDelayChans != chans) {
            fDelay.assign(need, 0.f);
            fDelayChans = chans;
            fDelayPos = 0;
        }
        // One-pole coefficients from times in milliseconds: a 10 ms attack at 48000 Hz gives
        // exp(-1/480) ≈ 0.99792.
        const double att = std::exp(-1.0 / (fActive.fAttack * 0.001 * rate));
        const double rel = std::exp(-1.0 / (fActive.fRelease * 0.001 * rate));
        const double targetMakeup = DbToLin(fActive.fGain);
        // A ratio of 4 gives a slope of 0.75, so a level 10 dB over the threshold is reduced by
        // 7.5 dB.
        const double slope = 1.0 - 1.0 / fActive.fRatio;
        const int dlen = delayFrames + 1;
        for (int i = 0; i < frames; ++i) {
            float* f = data + i * chans;
            float peak = 0;
            for (int c = 0; c < chans; ++c)
                peak = std::max(peak, std::abs(f[c]));
            // A peak follower that uses the attack coefficient while the level rises and the
            // release coefficient while it falls.
            fEnv = peak > fEnv ? att * fEnv + (1 - att) * peak : rel * fEnv + (1 - rel) * peak;
            // The gain curve (a log and a power) is worked out every 8 samples and
            // interpolated in between: the same sound at a fraction of the cost.
            if (fStep == 0) {
                // Envelopes below 1e-6 count as -120 dB rather than taking the log of almost
                // nothing.
                const double envDb = fEnv > 1e-6 ? 20 * std::log10(fEnv) : -120.0;
                const double over = envDb - fActive.fThreshold;
                fGainFrom = fGainTo;
                fGainTo = over > 0 ? std::pow(10.0, -over * slope / 20.0) : 1.0;
            }
            // The gain moves from the previous target to the new one in eight equal steps: step 0
            // covers 1/8 of the way, and step 7 reaches the new target.
            const double gr = fGainFrom + (fGainTo - fGainFrom) * (fStep + 1) / 8.0;
            fStep = (fStep + 1) % 8;
            // The makeup gain closes 0.1% of the gap each sample, so a change takes around a
            // thousand samples per time constant.
            fMakeup += (targetMakeup - fMakeup) * 0.001; // ramp gain changes
            const double g = gr * fMakeup;
            // Without look-ahead the gain is applied in place.
            if (dlen == 1) {
                for (int c = 0; c < chans; ++c)
                    f[c] = float(f[c] * g);
                continue;
            }
            // Look-ahead: the gain computed now applies to the sample delayed by the line.
            float* slot = fDelay.data() + size_t(fDelayPos * chans);
            for (int c = 0; c < chans; ++c) {
                const float in = f[c];
                // Each slot was written dlen frames earlier, so the output is the input delayed by
                // dlen frames.
                f[c] = float(slot[c] * g);
                slot[c] = in;
            }
            fDelayPos = (fDelayPos + 1) % dlen;
        }
    }

private:
    TOrvCompressorParams fPending{}, fActive{};
    double fEnv = 0;
    double fGainFrom = 1.0, fGainTo = 1.0;
    int fStep = 0;
    double fMakeup = 1.0;
    std::vector<float> fDelay;
    int fDelayChans = 0;
    int fDelayPos = 0;
};

// ---------------- reverb (Schroeder/Moorer: 8 damped combs, 4 allpasses) ----------------
class TReverb final : public TEffect {
public:
    // The defaults are also the starting active values, so the effect runs before any parameters
    // are set.
    TReverb() { fPending = fActive = {0.f, 0.f, 1000.f, 0.001f}; }

protected:
    bool Validate(const void* params) const override {
        const auto* p = static_cast<const TOrvReverbParams*>(params);
        return Finite(p->fInGain) && Finite(p->fReverbMix) && Finite(p->fReverbTime) &&
               Finite(p->fHighFreqRTRatio);
    }
    size_t ParamSize() const override { return sizeof(TOrvReverbParams); }
    void CopyIn(const void* params) override {
        auto p = *static_cast<const TOrvReverbParams*>(params);
        // Input gain and mix are limited to -96–0 dB, the reverb time to 0.001–3000 ms and the
        // high-frequency ratio to 0.001–0.999.
        p.fInGain = std::clamp(p.fInGain, -96.f, 0.f);
        p.fReverbMix = std::clamp(p.fReverbMix, -96.f, 0.f);
        p.fReverbTime = std::clamp(p.fReverbTime, 0.001f, 3000.f);
        p.fHighFreqRTRatio = std::clamp(p.fHighFreqRTRatio, 0.001f, 0.999f);
        fPending = p;
    }
    void CopyOut(void* params) const override {
        *static_cast<TOrvReverbParams*>(params) = fPending;
    }
    void ApplyPending() override {
        fActive = fPending;
        // New parameters change the feedback and damping, so the lines are retuned on the next
        // block.
        fNeedTune = true;
    }
    void ClearState() override {
        for (auto& ch : fLines) {
            for (auto& c : ch.comb) {
                std::fill(c.buf.begin(), c.buf.end(), 0.f);
                c.lp = 0;
            }
            for (auto& a : ch.ap)
                std::fill(a.buf.begin(), a.buf.end(), 0.f);
        }
    }
    void Run(float* data, int frames, int chans, int rate) override {
        // A new rate or channel count rebuilds all lines empty, which drops any tail.
        if (rate != fRate || chans != int(fLines.size())) {
            Build(chans, rate);
            fNeedTune = true;
        }
        if (fNeedTune) {
            Tune(rate);
            fNeedTune = false;
        }
        // A mix at -96 dB counts as fully off (0) instead of about 1.6e-5, so the fade can finish
        // and the lines can rest.
        const float targetWet = fActive.fReverbMix <= -95.9f ? 0.f : DbToLin(fActive.fReverbMix);
        // Switched off and faded out (see below): the delay lines are not run at all; the
        // equalizer keeps this effect attached with its mix off.
        if (targetWet == 0.f && fWet == 0.f) return;
        const float inGain = DbToLin(fActive.fInGain);
        // Block-wise: the mono input first, then each channel's combs and all-passes over
        // the whole block.
        fMono.resize(size_t(frames));
        fWetOut.resize(size_t(frames));
        for (int i = 0; i < frames; ++i) {
            float m = 0;
            for (int c = 0; c < chans; ++c)
                m += data[i * chans + c];
            // Stereo samples of 0.5 each at 0 dB input gain give a mono input of 1.0 × 0.015 / 2 =
            // 0.0075.
            fMono[size_t(i)] = m * inGain * 0.015f / float(chans);
        }
        const float damp = fDamp, keep = 1 - fDamp;
        const float wetStart = fWet;
        for (int c = 0; c < chans; ++c) {
            TLine& L = fLines[size_t(c)];
            float* out = fWetOut.data();
            RunCombs(L, fMono.data(), out, frames, keep, damp);
            for (auto& ap : L.ap)
                RunAllpass(ap, out, frames);
            // Each channel's fade starts from the same wetStart, so all channels fade alike; fWet
            // keeps the last channel's value.
            float wet = wetStart;
            for (int i = 0; i < frames; ++i) {
                // The wet level closes 0.2% of the gap to its target each sample, so mix changes
                // do not click.
                wet += (targetWet - wet) * 0.002f;
                data[i * chans + c] += out[i] * wet;
            }
            fWet = wet;
        }
        if (targetWet == 0.f && fWet < 1e-5f) {
            // Faded below hearing: from here on it rests, and it starts empty when it comes
            // back, so no old tail is heard then.
            ClearState();
            // The level is set exactly to zero, so the early return above applies from the next
            // block on.
            fWet = 0.f;
        }
    }

private:
    struct TComb;
    struct TAllpass;
    struct TLine;
    // The eight combs of a line run side by side, sample by sample: their low-pass
    // recursions are independent, so the processor overlaps them. Each stretch stops where
    // one of the delay lines wraps, so the inner loop has no bounds test. Each comb still
    // sees its samples in order, so the result is the same as one comb after another.
    static void RunCombs(TLine& L, const float* in, float* out, int frames, float keep,
                         float damp) {
        constexpr int kCombs = 8;
        float* buf[kCombs];
        float lp[kCombs], fb[kCombs];
        int pos[kCombs], size[kCombs];
        for (int k = 0; k < kCombs; ++k) {
            TComb& cb = L.comb[size_t(k)];
            buf[k] = cb.buf.data();
            size[k] = int(cb.buf.size());
            pos[k] = cb.pos;
            lp[k] = cb.lp;
            fb[k] = cb.fb;
        }
        // A stretch ends where the first comb wraps. With sizes 1116 and 1188 at positions 1100
        // and 0, the stretch is 16 frames.
        for (int i = 0; i < frames;) {
            int n = frames - i;
            for (int k = 0; k < kCombs; ++k)
                n = std::min(n, size[k] - pos[k]);
            for (int j = 0; j < n; ++j) {
                const float x = in[i + j];
                float sum = 0;
                for (int k = 0; k < kCombs; ++k) {
                    float* cell = buf[k] + pos[k] + j;
                    const float y = *cell;
                    // The comb's output is low-pass filtered, and that is what is fed back, scaled
                    // by fb.
                    lp[k] = y * keep + lp[k] * damp;
                    *cell = x + lp[k] * fb[k];
                    sum += y;
                }
                out[i + j] = sum;
            }
            for (int k = 0; k < kCombs; ++k)
                if ((pos[k] += n) >= size[k]) pos[k] = 0;
            i += n;
        }
        for (int k = 0; k < kCombs; ++k) {
            TComb& cb = L.comb[size_t(k)];
            cb.pos = pos[k];
            cb.lp = std::abs(lp[k]) < 1e-25f ? 0.f : lp[k]; // no denormals on silence
        }
    }
    // In stretches that do not wrap, each cell is read and written once: the loop
    // vectorises.
    static void RunAllpass(TAllpass& ap, float* __restrict out, int frames) {
        // The all-pass feeds back with 0.5, and its output is the delayed sample minus the input.
        float* __restrict buf = ap.buf.data();
        const int size = int(ap.buf.size());
        int pos = ap.pos;
        for (int i = 0; i < frames;) {
            const int n = std::min(frames - i, size - pos);
            float* __restrict cell = buf + pos;
            float* __restrict o = out + i;
            for (int j = 0; j < n; ++j) {
                const float b = cell[j];
                cell[j] = o[j] + b * 0.5f;
                o[j] = b - o[j];
            }
            if ((pos += n) >= size) pos = 0;
            i += n;
        }
        ap.pos = pos;
    }
    // buf is the delay line, pos its read and write cursor, lp the damping filter state and fb the
    // feedback gain.
    struct TComb {
        std::vector<float> buf;
        int pos = 0;
        float lp = 0, fb = 0;
    };
    struct TAllpass {
        std::vector<float> buf;
        int pos = 0;
    };
    struct TLine {
        std::array<TComb, 8> comb;
        std::array<TAllpass, 4> ap;
    };
    void Build(int chans, int rate) {
        // Delay lengths in samples at 44100 Hz, scaled to the actual rate: 1116 at 48000 Hz
        // becomes 1214.
        static const int combs[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
        static const int aps[4] = {556, 441, 341, 225};
        // Every line is replaced, so all tails start empty.
        fLines.assign(size_t(chans), TLine{});
        const double scale = rate / 44100.0;
        for (int c = 0; c < chans; ++c) {
            const int spread = 23 * c; // decorrelates the channels
            for (int k = 0; k < 8; ++k)
                fLines[size_t(c)].comb[size_t(k)].buf.assign(
                    size_t(std::max(1.0, (combs[k] + spread) * scale)), 0.f);
            for (int k = 0; k < 4; ++k)
                fLines[size_t(c)].ap[size_t(k)].buf.assign(
                    size_t(std::max(1.0, (aps[k] + spread) * scale)), 0.f);
        }
        fRate = rate;
    }
    // A comb of length L passes rt × rate / L times in rt seconds, so fb = 10^(-3L/(rt × rate))
    // gives -60 dB over that time. For 1116 samples at 44100 Hz and 1 s, fb ≈ 0.84. It is capped
    // at 0.98.
    void Tune(int rate) {
        // Feedback so that each comb decays by 60 dB over the reverb time.
        const double rt = std::max(0.001, fActive.fReverbTime / 1000.0);
        for (auto& L : fLines)
            for (auto& cb : L.comb)
                cb.fb = float(std::min(0.98, std::pow(10.0, -3.0 * cb.buf.size() / (rt * rate))));
        // A low high-frequency ratio damps the highs faster.
        fDamp = std::clamp(float((1.0 - fActive.fHighFreqRTRatio) * 0.6), 0.f, 0.9f);
    }
    TOrvReverbParams fPending{}, fActive{};
    std::vector<TLine> fLines;
    int fRate = 0;
    bool fNeedTune = true;
    float fDamp = 0.5f;
    // Current wet level, ramped towards the mix target so changes fade in and out.
    float fWet = 0;
    std::vector<float> fMono, fWetOut;
};

// ---------------- dynamic amplification ----------------
class TDamp final : public TEffect {
public:
    // The defaults are also the starting active values; lChannel -1 means all channels.
    TDamp() { fPending = fActive = {9830.f, 500.f, 0.02f, 1.f, 2.f, -1}; }

protected:
    bool Validate(const void* params) const override {
        const auto* p = static_cast<const TOrvDampParams*>(params);
        return Finite(p->fTarget) && Finite(p->fQuiet) && Finite(p->fRate) && Finite(p->fGain) &&
               Finite(p->fDelay);
    }
    size_t ParamSize() const override { return sizeof(TOrvDampParams); }
    void CopyIn(const void* params) override {
        auto p = *static_cast<const TOrvDampParams*>(params);
        p.fTarget = std::clamp(p.fTarget, 1.f, 32768.f);
        p.fQuiet = std::clamp(p.fQuiet, 0.f, 32768.f);
        p.fRate = std::clamp(p.fRate, 0.f, 1.f);
        p.fGain = std::clamp(p.fGain, 0.01f, 100.f);
        p.fDelay = std::clamp(p.fDelay, 0.f, 60.f);
        // Only a new starting gain makes the running gain jump to it. Other changes let the
        // running gain keep adapting from where it is.
        const bool restart = p.fGain != fPending.fGain;
        fPending = p;
        if (restart) fRestart = true;
    }
    void CopyOut(void* params) const override { *static_cast<TOrvDampParams*>(params) = fPending; }
    void ApplyPending() override {
        fActive = fPending;
        if (fRestart) {
            fGain = fActive.fGain;
            fRestart = false;
        }
    }
    void ClearState() override {
        fEnv = 0;
        fElapsed = 0;
        fGain = fActive.fGain;
    }
    void Run(float* data, int frames, int chans, int rate) override {
        // The envelope jumps up to a rising peak at once and decays with a 0.3 s time constant.
        const double release = std::exp(-1.0 / (0.3 * rate));
        // fRate is the fraction of the gap closed per 10 ms: 0.02 at 44100 Hz closes about 4.5e-5
        // of it per sample.
        const double step = fActive.fRate / (0.01 * rate); // the rate is per 10 ms
        // Levels are given on a 16-bit scale: 9830 / 32768 ≈ 0.3.
        const double target = fActive.fTarget / 32768.0, quiet = fActive.fQuiet / 32768.0;
        // For the first fDelay seconds after a reset, the gain is held and not adapted.
        const int delayFrames = int(fActive.fDelay * rate);
        for (int i = 0; i < frames; ++i) {
            float* f = data + i * chans;
            double peak = 0;
            for (int c = 0; c < chans; ++c)
                if (fActive.lChannel < 0 || fActive.lChannel == c)
                    peak = std::max(peak, double(std::abs(f[c])));
            fEnv = peak > fEnv ? peak : fEnv * release;
            if (fElapsed < delayFrames)
                ++fElapsed;
            else if (fEnv > quiet && fEnv > 1e-9) {
                // An envelope of 0.1 with a target of 0.3 asks for a gain of 3. The wanted gain is
                // held within 0.01–100.
                const double want = std::clamp(target / fEnv, 0.01, 100.0);
                fGain += (want - fGain) * std::min(1.0, step);
            }
            // Never push a peak past full scale.
            if (fEnv * fGain > 1.0) fGain = 1.0 / fEnv;
            for (int c = 0; c < chans; ++c)
                if (fActive.lChannel < 0 || fActive.lChannel == c) f[c] = Limit(f[c] * fGain);
        }
    }

private:
    // The gain follows a rising peak only as it arrives, which would square off every
    // rising wave at full scale: above -1 dB the level bends smoothly towards full scale
    // instead, and never reaches it.
    static float Limit(double v) {
        // An input of 1.0 comes out at 0.891 + 0.109 × tanh(1) ≈ 0.974.
        constexpr double knee = 0.891; // -1 dB
        const double a = std::abs(v);
        if (a <= knee) return float(v);
        const double bent = knee + (1.0 - knee) * std::tanh((a - knee) / (1.0 - knee));
        return float(v < 0 ? -bent : bent);
    }

    TOrvDampParams fPending{}, fActive{};
    // It starts true, so the first ApplyPending sets the running gain from the parameters.
    bool fRestart = true;
    double fEnv = 0, fGain = 1;
    int fElapsed = 0;
};

} // namespace

// An unknown type gives nullptr. Otherwise the effect is tagged with the type it was made for.
std::unique_ptr<TEffect> CreateEffect(uint32_t type) {
    std::unique_ptr<TEffect> fx;
    switch (type) {
    case ORV_FX_PEAKEQ:
        fx = std::make_unique<TPeakEq>();
        break;
    case ORV_FX_COMPRESSOR:
        fx = std::make_unique<TCompressor>();
        break;
    case ORV_FX_REVERB:
        fx = std::make_unique<TReverb>();
        break;
    case ORV_FX_DAMP:
        fx = std::make_unique<TDamp>();
        break;
    default:
        return nullptr;
    }
    fx->Type = type;
    return fx;
}
