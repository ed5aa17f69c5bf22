#include "SampleConvert.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

inline int16_t ToInt16(float x) {
    // Clipped before rounding, so values far out of range cannot wrap; NaN gives the
    // negative limit, as the vector path does.
    float v = x * 32768.f;
    if (!(v >= -32768.f)) v = -32768.f;
    if (v > 32767.f) v = 32767.f;
    return int16_t(std::lrintf(v));
}

#if defined(__SSE2__)
// Four samples scaled, clipped and rounded; the conversion rounds halves to even like lrintf
// in the default rounding mode.
inline __m128i Round4(const float* p) {
    const __m128 v = _mm_mul_ps(_mm_loadu_ps(p), _mm_set1_ps(32768.f));
    return _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-32768.f)), _mm_set1_ps(32767.f)));
}
#endif

} // namespace

void FloatPlanesToInt16(const float* const* planes, uint32_t chans, size_t frames, int16_t* out) {
    size_t i = 0;
#if defined(__SSE2__)
    if (chans == 1) {
        const float* m = planes[0];
        for (; i + 8 <= frames; i += 8)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                             _mm_packs_epi32(Round4(m + i), Round4(m + i + 4)));
    } else if (chans == 2) {
        const float *l = planes[0], *r = planes[1];
        for (; i + 4 <= frames; i += 4) {
            // L0..L3 R0..R3, then interleaved to L0 R0 L1 R1 ...
            const __m128i lr = _mm_packs_epi32(Round4(l + i), Round4(r + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i),
                             _mm_unpacklo_epi16(lr, _mm_srli_si128(lr, 8)));
        }
    }
#endif
    for (; i < frames; ++i)
        for (uint32_t c = 0; c < chans; ++c)
            out[i * chans + c] = ToInt16(planes[c][i]);
}
