#pragma once
// The passes the DSP host makes over every sample a channel plays, besides the plug-in's own
// run(): finding samples that are not finite, and splitting a stereo channel's interleaved
// frames into the plug-in's two buffers and joining them back. Against a plug-in whose run()
// costs about a multiplication a sample they are a large share of the host's cost, so there
// is one set per instruction level and the pass takes the widest the processor runs.

#include <cstdint>

enum class TLadspaIsa { Plain, Sse2, Avx2, Avx512 };

struct TLadspaKernels {
    TLadspaIsa isa;
    const char* name;
    // True when any of the `n` samples is NaN or infinite. Reads only.
    bool (*anyNonFinite)(const float* p, uint32_t n);
    // `n` interleaved pairs into two buffers.
    void (*split)(const float* pairs, float* l, float* r, uint32_t n);
    // Two buffers into `n` interleaved pairs, copied as they are; true when any of the copied
    // samples is NaN or infinite.
    bool (*join)(const float* l, const float* r, float* pairs, uint32_t n);
};

// The widest set this processor runs well.
const TLadspaKernels& LadspaKernels();
// The set of that level, or nullptr when the processor lacks it (tests run every level).
const TLadspaKernels* LadspaKernelsOf(TLadspaIsa isa);

// Every sample that is NaN or infinite to 0; the rest untouched. For the rare pass that found
// some: a plug-in that blows up gives silence, not noise or a full-scale step.
void LadspaZeroNonFinite(float* p, uint32_t n);

// The same for one sample. x - x is 0 for every finite x and NaN otherwise.
inline float LadspaFinite(float v) {
    return v - v == 0.f ? v : 0.f;
}
