#pragma once
// How strongly one sine is present in decoded stream audio.

#include <cmath>
#include <cstddef>
#include <cstdint>

// Amplitude (0..1 of full scale) of `freq` Hz in one channel of `frames` frames of
// interleaved 16-bit stereo at 44100 Hz.
inline double ToneAmplitude(const int16_t* pcm, size_t frames, int channel, double freq) {
    double re = 0, im = 0;
    for (size_t i = 0; i < frames; ++i) {
        const double a = 2 * M_PI * freq * double(i) / 44100;
        re += pcm[2 * i + channel] * std::cos(a);
        im += pcm[2 * i + channel] * std::sin(a);
    }
    return frames ? 2 * std::hypot(re, im) / double(frames) / 32768 : 0;
}
