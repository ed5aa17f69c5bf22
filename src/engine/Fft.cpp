/*
 * Computes a 2048-point magnitude spectrum with an iterative radix-2 FFT. The Hann window, twiddle
 * factors and bit-reversal order are built once, on first use, and shared by every call; each call
 * fills a fresh work vector, so calls keep no state between them.
 */
#include "Fft.h"

#include <cmath>
#include <complex>
#include <vector>

namespace {
constexpr int N = 2048;

struct TTables {
    float window[N];
    std::complex<float> twiddle[N / 2];
    uint16_t bitrev[N];
    TTables() {
        const double pi = 3.14159265358979323846;
        for (int i = 0; i < N; ++i)
            window[i] = float(0.5 - 0.5 * std::cos(2 * pi * i / (N - 1)));
        for (int k = 0; k < N / 2; ++k)
            twiddle[k] = std::polar(1.0f, float(-2 * pi * k / N));
        for (int i = 0; i < N; ++i) {
            int r = 0;
            // N is 2^11, so index bits 0..10 are mirrored: i=1 lands at 1024 and i=3 at 1536.
            // Loading the input in this order lets the butterflies below run in place.
            for (int b = 0; b < 11; ++b)
                r |= ((i >> b) & 1) << (10 - b);
            bitrev[i] = uint16_t(r);
        }
    }
};
const TTables& Tables() {
    static const TTables t;
    return t;
}
} // namespace

void Spectrum2048(const float* mono, float* out, bool removeDc) {
    const TTables& t = Tables();
    float mean = 0;
    if (removeDc) {
        for (int i = 0; i < N; ++i)
            mean += mono[i];
        mean /= N;
    }
    std::vector<std::complex<float>> a(N);
    for (int i = 0; i < N; ++i)
        a[t.bitrev[i]] = (mono[i] - mean) * t.window[i];
    // Each stage doubles the butterfly span from 2 up to 2048; `step` = N/len picks the twiddle
    // e^(-2πij/len) out of the single N-point table.
    for (int len = 2; len <= N; len <<= 1) {
        const int half = len / 2, step = N / len;
        for (int i = 0; i < N; i += len)
            for (int j = 0; j < half; ++j) {
                const std::complex<float> u = a[i + j], v = a[i + j + half] * t.twiddle[j * step];
                a[i + j] = u + v;
                a[i + j + half] = u - v;
            }
    }
    for (int k = 0; k < N / 2; ++k)
        out[k] = std::abs(a[k]) * (2.0f / N);
}
