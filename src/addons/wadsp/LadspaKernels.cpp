#include "LadspaKernels.h"

#include <initializer_list>

#if defined(__x86_64__)
#include <immintrin.h>
#define ORV_X86_WIDE 1
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

// Every wide pass ends with one vector that finishes at the last sample and overlaps what the
// loop already covered: the passes only read, or write what they read from elsewhere, so doing
// a few samples twice changes nothing and saves a scalar tail.

namespace {

// Runs `step` at each whole vector of `W` frames from the first, then at the one ending at the
// last frame. A step given as a lambda with the level's target is inlined into the caller.
template <uint32_t W, class Step>
__attribute__((always_inline)) inline void EachVector(uint32_t n, Step step) {
    uint32_t i = 0;
    for (; i + W <= n; i += W)
        step(i);
    if (i < n) step(n - W);
}

// ---- plain C++, for any processor and for counts below a vector ----

bool AnyNonFinitePlain(const float* p, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        if (!(p[i] - p[i] == 0.f)) return true;
    return false;
}

void SplitPlain(const float* pairs, float* l, float* r, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        l[i] = pairs[2 * i];
        r[i] = pairs[2 * i + 1];
    }
}

bool JoinPlain(const float* l, const float* r, float* pairs, uint32_t n) {
    bool bad = false;
    for (uint32_t i = 0; i < n; ++i) {
        pairs[2 * i] = l[i];
        pairs[2 * i + 1] = r[i];
        bad |= !(l[i] - l[i] == 0.f) | !(r[i] - r[i] == 0.f);
    }
    return bad;
}

constexpr TLadspaKernels kPlain{TLadspaIsa::Plain, "plain", AnyNonFinitePlain, SplitPlain,
                                JoinPlain};

// ---- SSE2: four samples a vector ----
#if defined(__SSE2__)

// v - v: zero where v is finite, NaN where it is not.
inline __m128 Spread128(const float* p) {
    const __m128 v = _mm_loadu_ps(p);
    return _mm_sub_ps(v, v);
}

bool AnyNonFiniteSse2(const float* p, uint32_t n) {
    if (n < 4) return AnyNonFinitePlain(p, n);
    __m128 x0 = _mm_setzero_ps(), x1 = _mm_setzero_ps();
    uint32_t i = 0;
    // One "unordered" compare tells whether either of two vectors holds a NaN.
    for (; i + 16 <= n; i += 16) {
        x0 = _mm_or_ps(x0, _mm_cmpunord_ps(Spread128(p + i), Spread128(p + i + 4)));
        x1 = _mm_or_ps(x1, _mm_cmpunord_ps(Spread128(p + i + 8), Spread128(p + i + 12)));
    }
    for (; i + 4 <= n; i += 4)
        x0 = _mm_or_ps(x0, _mm_cmpunord_ps(Spread128(p + i), Spread128(p + i)));
    if (i < n) x1 = _mm_or_ps(x1, _mm_cmpunord_ps(Spread128(p + n - 4), Spread128(p + n - 4)));
    return _mm_movemask_ps(_mm_or_ps(x0, x1)) != 0;
}

inline void Split128(const float* pairs, float* l, float* r, uint32_t i) {
    const __m128 a = _mm_loadu_ps(pairs + 2 * i);     // l0 r0 l1 r1
    const __m128 b = _mm_loadu_ps(pairs + 2 * i + 4); // l2 r2 l3 r3
    _mm_storeu_ps(l + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_ps(r + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
}

void SplitSse2(const float* pairs, float* l, float* r, uint32_t n) {
    if (n < 4) return SplitPlain(pairs, l, r, n);
    EachVector<4>(n, [=](uint32_t i) { Split128(pairs, l, r, i); });
}

inline __m128 Join128(const float* l, const float* r, float* pairs, uint32_t i) {
    const __m128 a = _mm_loadu_ps(l + i);
    const __m128 b = _mm_loadu_ps(r + i);
    _mm_storeu_ps(pairs + 2 * i, _mm_unpacklo_ps(a, b));
    _mm_storeu_ps(pairs + 2 * i + 4, _mm_unpackhi_ps(a, b));
    return _mm_cmpunord_ps(_mm_sub_ps(a, a), _mm_sub_ps(b, b));
}

bool JoinSse2(const float* l, const float* r, float* pairs, uint32_t n) {
    if (n < 4) return JoinPlain(l, r, pairs, n);
    __m128 bad = _mm_setzero_ps();
    EachVector<4>(n, [&](uint32_t i) { bad = _mm_or_ps(bad, Join128(l, r, pairs, i)); });
    return _mm_movemask_ps(bad) != 0;
}

constexpr TLadspaKernels kSse2{TLadspaIsa::Sse2, "sse2", AnyNonFiniteSse2, SplitSse2, JoinSse2};
#endif

// ---- AVX2: eight samples a vector ----
#if defined(ORV_X86_WIDE)
#define ORV_AVX2 __attribute__((target("avx2"), always_inline)) inline
#define ORV_AVX2_FN __attribute__((target("avx2")))
#define ORV_AVX2_STEP __attribute__((target("avx2")))

ORV_AVX2 __m256 Spread256(const float* p) {
    const __m256 v = _mm256_loadu_ps(p);
    return _mm256_sub_ps(v, v);
}

ORV_AVX2_FN bool AnyNonFiniteAvx2(const float* p, uint32_t n) {
    if (n < 8) return AnyNonFinitePlain(p, n);
    __m256 x0 = _mm256_setzero_ps(), x1 = _mm256_setzero_ps();
    uint32_t i = 0;
    for (; i + 32 <= n; i += 32) {
        x0 = _mm256_or_ps(x0, _mm256_cmp_ps(Spread256(p + i), Spread256(p + i + 8), _CMP_UNORD_Q));
        x1 = _mm256_or_ps(x1,
                          _mm256_cmp_ps(Spread256(p + i + 16), Spread256(p + i + 24), _CMP_UNORD_Q));
    }
    for (; i + 8 <= n; i += 8) {
        const __m256 d = Spread256(p + i);
        x0 = _mm256_or_ps(x0, _mm256_cmp_ps(d, d, _CMP_UNORD_Q));
    }
    if (i < n) {
        const __m256 d = Spread256(p + n - 8);
        x1 = _mm256_or_ps(x1, _mm256_cmp_ps(d, d, _CMP_UNORD_Q));
    }
    return _mm256_movemask_ps(_mm256_or_ps(x0, x1)) != 0;
}

ORV_AVX2 void Split256(const float* pairs, float* l, float* r, uint32_t i) {
    const __m256i order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256 a = _mm256_permutevar8x32_ps(_mm256_loadu_ps(pairs + 2 * i), order);     // l0-3 r0-3
    const __m256 b = _mm256_permutevar8x32_ps(_mm256_loadu_ps(pairs + 2 * i + 8), order); // l4-7 r4-7
    _mm256_storeu_ps(l + i, _mm256_permute2f128_ps(a, b, 0x20));
    _mm256_storeu_ps(r + i, _mm256_permute2f128_ps(a, b, 0x31));
}

ORV_AVX2_FN void SplitAvx2(const float* pairs, float* l, float* r, uint32_t n) {
    if (n < 8) return SplitPlain(pairs, l, r, n);
    EachVector<8>(n, [=](uint32_t i) ORV_AVX2_STEP { Split256(pairs, l, r, i); });
}

ORV_AVX2 __m256 Join256(const float* l, const float* r, float* pairs, uint32_t i) {
    const __m256 a = _mm256_loadu_ps(l + i);
    const __m256 b = _mm256_loadu_ps(r + i);
    const __m256 lo = _mm256_unpacklo_ps(a, b); // l0 r0 l1 r1 | l4 r4 l5 r5
    const __m256 hi = _mm256_unpackhi_ps(a, b); // l2 r2 l3 r3 | l6 r6 l7 r7
    _mm256_storeu_ps(pairs + 2 * i, _mm256_permute2f128_ps(lo, hi, 0x20));
    _mm256_storeu_ps(pairs + 2 * i + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
    return _mm256_cmp_ps(_mm256_sub_ps(a, a), _mm256_sub_ps(b, b), _CMP_UNORD_Q);
}

ORV_AVX2_FN bool JoinAvx2(const float* l, const float* r, float* pairs, uint32_t n) {
    if (n < 8) return JoinPlain(l, r, pairs, n);
    __m256 bad = _mm256_setzero_ps();
    EachVector<8>(n, [&](uint32_t i) ORV_AVX2_STEP { bad = _mm256_or_ps(bad, Join256(l, r, pairs, i)); });
    return _mm256_movemask_ps(bad) != 0;
}

constexpr TLadspaKernels kAvx2{TLadspaIsa::Avx2, "avx2", AnyNonFiniteAvx2, SplitAvx2, JoinAvx2};

// ---- AVX-512: sixteen samples a vector ----
// GCC 12's headers pass a deliberately undefined vector to some of these intrinsics (the lanes
// a mask would keep), which its own flow analysis then reports as maybe uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#define ORV_AVX512 __attribute__((target("avx512f"), always_inline)) inline
#define ORV_AVX512_FN __attribute__((target("avx512f")))
#define ORV_AVX512_STEP __attribute__((target("avx512f")))

ORV_AVX512 __m512 Spread512(__m512 v) {
    return _mm512_sub_ps(v, v);
}

// A sample is not finite when its exponent bits are all set: with the sign shifted out, its
// bits read as an unsigned number are then 0xff000000 or more, so the largest of them tells.
// Integer maxima keep the floating-point adders free and have no NaN to lose.
ORV_AVX512 __m512i Magnitude512(__m512i bits) {
    return _mm512_add_epi32(bits, bits); // the sign shifted out
}

ORV_AVX512 bool Beyond512(__m512i largest) {
    return _mm512_cmpge_epu32_mask(largest, _mm512_set1_epi32(int(0xff000000u))) != 0;
}

ORV_AVX512_FN bool AnyNonFiniteAvx512(const float* p, uint32_t n) {
    if (n < 16) // a masked load reads nothing past the end; the lanes it leaves are 0
        return Beyond512(Magnitude512(_mm512_maskz_loadu_epi32(__mmask16((1u << n) - 1), p)));
    __m512i x0 = _mm512_setzero_si512(), x1 = x0;
    uint32_t i = 0;
    for (; i + 32 <= n; i += 32) {
        x0 = _mm512_max_epu32(x0, Magnitude512(_mm512_loadu_si512(p + i)));
        x1 = _mm512_max_epu32(x1, Magnitude512(_mm512_loadu_si512(p + i + 16)));
    }
    if (i + 16 <= n) {
        x0 = _mm512_max_epu32(x0, Magnitude512(_mm512_loadu_si512(p + i)));
        i += 16;
    }
    if (i < n) x1 = _mm512_max_epu32(x1, Magnitude512(_mm512_loadu_si512(p + n - 16)));
    return Beyond512(_mm512_max_epu32(x0, x1));
}

ORV_AVX512 void Split512(const float* pairs, float* l, float* r, uint32_t i) {
    const __m512i evens = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i odds = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    const __m512 a = _mm512_loadu_ps(pairs + 2 * i);
    const __m512 b = _mm512_loadu_ps(pairs + 2 * i + 16);
    _mm512_storeu_ps(l + i, _mm512_permutex2var_ps(a, evens, b));
    _mm512_storeu_ps(r + i, _mm512_permutex2var_ps(a, odds, b));
}

ORV_AVX512_FN void SplitAvx512(const float* pairs, float* l, float* r, uint32_t n) {
    if (n < 16) return SplitAvx2(pairs, l, r, n);
    EachVector<16>(n, [=](uint32_t i) ORV_AVX512_STEP { Split512(pairs, l, r, i); });
}

ORV_AVX512 __mmask16 Join512(const float* l, const float* r, float* pairs, uint32_t i) {
    const __m512i low = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const __m512i high =
        _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    const __m512 a = _mm512_loadu_ps(l + i);
    const __m512 b = _mm512_loadu_ps(r + i);
    _mm512_storeu_ps(pairs + 2 * i, _mm512_permutex2var_ps(a, low, b));
    _mm512_storeu_ps(pairs + 2 * i + 16, _mm512_permutex2var_ps(a, high, b));
    return _mm512_cmp_ps_mask(Spread512(a), Spread512(b), _CMP_UNORD_Q);
}

ORV_AVX512_FN bool JoinAvx512(const float* l, const float* r, float* pairs, uint32_t n) {
    if (n < 16) return JoinAvx2(l, r, pairs, n);
    __mmask16 bad = 0;
    EachVector<16>(n, [&](uint32_t i) ORV_AVX512_STEP { bad |= Join512(l, r, pairs, i); });
    return bad != 0;
}

constexpr TLadspaKernels kAvx512{TLadspaIsa::Avx512, "avx512", AnyNonFiniteAvx512, SplitAvx512,
                                 JoinAvx512};

#pragma GCC diagnostic pop

bool Has(TLadspaIsa isa) {
    __builtin_cpu_init();
    switch (isa) {
    case TLadspaIsa::Avx2: return __builtin_cpu_supports("avx2");
    // The first processors with 512-bit vectors lower their clock for a while after using
    // them, which would cost the whole mixing thread more than these passes save: only the
    // later ones (those that also have VBMI2) get them.
    case TLadspaIsa::Avx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vbmi2");
    default: return true;
    }
}
#endif

} // namespace

const TLadspaKernels* LadspaKernelsOf(TLadspaIsa isa) {
    switch (isa) {
    case TLadspaIsa::Plain: return &kPlain;
#if defined(__SSE2__)
    case TLadspaIsa::Sse2: return &kSse2;
#endif
#if defined(ORV_X86_WIDE)
    case TLadspaIsa::Avx2: return Has(isa) ? &kAvx2 : nullptr;
    case TLadspaIsa::Avx512: return Has(isa) ? &kAvx512 : nullptr;
#endif
    default: return nullptr;
    }
}

const TLadspaKernels& LadspaKernels() {
    static const TLadspaKernels* const best = [] {
        for (TLadspaIsa isa : {TLadspaIsa::Avx512, TLadspaIsa::Avx2, TLadspaIsa::Sse2})
            if (const TLadspaKernels* k = LadspaKernelsOf(isa)) return k;
        return &kPlain;
    }();
    return *best;
}

void LadspaZeroNonFinite(float* p, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        p[i] = LadspaFinite(p[i]);
}
