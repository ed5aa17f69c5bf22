#pragma once
// Shared by the engine tests: one folder of generated files per test program, and small
// helpers to pull a decode channel and look at its spectrum.

#include "AudioFixtures.h"
#include "Engine.h"
#include "PulseTestServer.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

class TFixtureFolder {
public:
    static const std::string& Dir() {
        static TFixtureFolder f;
        return f.fDir;
    }
    static std::string File(const std::string& name) { return Dir() + "/" + name; }
    ~TFixtureFolder() { RemoveTree(fDir); }

private:
    TFixtureFolder() : fDir(MakeTempFolder("orv-engine-test-")) {}
    std::string fDir;
};

// Everything a decode channel gives, as 16-bit samples.
inline std::vector<int16_t> DecodeAll(HORVCHANNEL h) {
    std::vector<int16_t> all, buf(8192);
    for (;;) {
        const uint32_t got = OrvChannelGetData(h, buf.data(), uint32_t(buf.size() * 2));
        if (got == ORV_DATA_ERROR || got == 0) break;
        all.insert(all.end(), buf.begin(), buf.begin() + got / 2);
    }
    return all;
}

// Index of the largest of the 1024 FFT values.
inline int PeakBin(const float* fft) {
    int best = 1;
    for (int i = 1; i < 1024; ++i)
        if (fft[i] > fft[best]) best = i;
    return best;
}

inline int BinOf(double freq, double rate = 44100) {
    return int(std::lround(freq * 2048 / rate));
}

// The largest value within two bins of `bin`.
inline float Around(const float* fft, int bin) {
    float v = 0;
    for (int i = std::max(0, bin - 2); i <= std::min(1023, bin + 2); ++i)
        v = std::max(v, fft[i]);
    return v;
}
