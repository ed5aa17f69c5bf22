// The pass the DSP hook makes over a channel's interleaved frames, on its own: every layout
// it runs reaches every channel once, in its own place, and what is not finite comes out as
// silence; with every set of vector passes this processor runs.

#include "LadspaRun.h"

#include <cmath>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const LADSPA_Descriptor* Module(const char* file, unsigned long index) {
    void* lib = dlopen(file, RTLD_NOW | RTLD_NODELETE);
    auto entry = lib ? reinterpret_cast<LADSPA_Descriptor_Function>(dlsym(lib, "ladspa_descriptor"))
                     : nullptr;
    return entry ? entry(index) : nullptr;
}

// Every set of vector passes the processor runs, the plain one included.
std::vector<const TLadspaKernels*> Levels() {
    std::vector<const TLadspaKernels*> out;
    for (TLadspaIsa isa : {TLadspaIsa::Plain, TLadspaIsa::Sse2, TLadspaIsa::Avx2, TLadspaIsa::Avx512})
        if (const TLadspaKernels* k = LadspaKernelsOf(isa)) out.push_back(k);
    return out;
}

// Every sample different, so that a swapped, repeated or skipped channel shows.
float Sample(uint32_t frame, uint32_t chan) {
    return 0.001f * float(frame % 500) + 0.25f * float(chan) - 0.4f;
}

TEST(LadspaRun, EveryLayoutHalvesEachChannelInItsPlace) {
    const char* amp = "/usr/lib/ladspa/amp.so";
    const struct {
        const char* file;
        unsigned long module;
        uint32_t chans;
        bool setGain; // amp starts at 1; the fixture's module starts at 0.5
    } cases[] = {
        {amp, 0, 1, true},                 // mono on mono: run on the channel's own samples
        {amp, 0, 2, true},                 // one instance per channel
        {amp, 0, 3, true},                 // more channels than a pair
        {amp, 1, 2, true},                 // stereo module on a pair
        {amp, 1, 1, true},                 // stereo module on one channel: both halves back
        {TEST_LADSPA_FIXTURE, 0, 1, false}, // needs an output block of its own
        {TEST_LADSPA_FIXTURE, 0, 2, false},
    };
    for (const TLadspaKernels* level : Levels())
    for (const auto& c : cases) {
        // Sizes below, at and above the pass's block, and ones that are not a multiple of any
        // vector width.
        for (uint32_t frames : {1u, 7u, 221u, 1024u, 1031u, 4410u}) {
            SCOPED_TRACE(std::string(level->name) + ", " + c.file + " module " +
                         std::to_string(c.module) + ", " + std::to_string(c.chans) + " channels, " +
                         std::to_string(frames));
            const LADSPA_Descriptor* d = Module(c.file, c.module);
            ASSERT_NE(d, nullptr);
            TLadspaRun run;
            run.UseKernels(*level);
            ASSERT_TRUE(run.Choose(d));
            ASSERT_TRUE(run.Make(c.chans, 44100));
            if (c.setGain) run.SetWanted(run.Layout().controlsIn[0], 0.5f);
            std::vector<float> buf(size_t(frames) * c.chans);
            for (uint32_t i = 0; i < frames; ++i)
                for (uint32_t ch = 0; ch < c.chans; ++ch)
                    buf[i * c.chans + ch] = Sample(i, ch);
            // Twice: the second pass must find its buffers where the first left them.
            for (int pass = 0; pass < 2; ++pass) {
                std::vector<float> io = buf;
                run.Process(io.data(), frames, c.chans);
                int wrong = 0;
                for (uint32_t i = 0; i < frames; ++i)
                    for (uint32_t ch = 0; ch < c.chans; ++ch)
                        wrong += std::fabs(io[i * c.chans + ch] - Sample(i, ch) * 0.5f) > 1e-6f;
                EXPECT_EQ(wrong, 0) << "pass " << pass;
            }
        }
    }
}

TEST(LadspaRun, WhatIsNotFiniteComesOutSilentAndTheRestUntouched) {
    const LADSPA_Descriptor* d = Module(TEST_LADSPA_FIXTURE, 3);
    ASSERT_NE(d, nullptr);
    for (const TLadspaKernels* level : Levels())
        for (uint32_t chans : {1u, 2u, 3u})
            // Within one run() call, every third sample of it NaN, +inf or -inf; the last
            // frame is one of them for the larger counts, so it falls in a partial vector.
            for (uint32_t frames : {1u, 5u, 301u, 1024u}) {
                SCOPED_TRACE(std::string(level->name) + ", " + std::to_string(chans) +
                             " channels, " + std::to_string(frames));
                TLadspaRun run;
                run.UseKernels(*level);
                ASSERT_TRUE(run.Choose(d));
                ASSERT_TRUE(run.Make(chans, 48000));
                std::vector<float> io(size_t(frames) * chans);
                for (uint32_t i = 0; i < frames; ++i)
                    for (uint32_t ch = 0; ch < chans; ++ch)
                        io[i * chans + ch] = Sample(i, ch);
                // Twice: a pass after one that found some must find them again.
                for (int pass = 0; pass < 2; ++pass) {
                    std::vector<float> out = io;
                    run.Process(out.data(), frames, chans);
                    int wrong = 0;
                    for (uint32_t i = 0; i < frames; ++i)
                        for (uint32_t ch = 0; ch < chans; ++ch)
                            wrong += out[i * chans + ch] != (i % 3 == 0 ? 0.f : Sample(i, ch));
                    EXPECT_EQ(wrong, 0) << "pass " << pass;
                }
            }
}

TEST(LadspaRun, PassesOfAnotherLayoutOrWithoutInstancesLeaveTheFramesAlone) {
    const LADSPA_Descriptor* d = Module("/usr/lib/ladspa/amp.so", 0);
    ASSERT_NE(d, nullptr);
    TLadspaRun run;
    ASSERT_TRUE(run.Choose(d));
    run.SetWanted(run.Layout().controlsIn[0], 0.f);
    std::vector<float> io(64, 0.5f);
    run.Process(io.data(), 32, 2); // nothing made yet
    ASSERT_TRUE(run.Make(2, 44100));
    run.Process(io.data(), 64, 1); // the channel changed under it
    EXPECT_EQ(io, std::vector<float>(64, 0.5f));
    run.Process(io.data(), 32, 2);
    EXPECT_EQ(io, std::vector<float>(64, 0.f));
    run.Release();
    EXPECT_FALSE(run.Made());
}

// A mono module runs on the channel's own samples and keeps its ports there between passes:
// a pass on another buffer must move them, and leave the first buffer alone.
TEST(LadspaRun, AMonoChannelsPassFollowsItsBufferWhenItMoves) {
    const LADSPA_Descriptor* d = Module("/usr/lib/ladspa/amp.so", 0);
    ASSERT_NE(d, nullptr);
    TLadspaRun run;
    ASSERT_TRUE(run.Choose(d));
    ASSERT_TRUE(run.Make(1, 44100));
    run.SetWanted(run.Layout().controlsIn[0], 0.5f);
    std::vector<float> a(300, 0.8f), b(300, 0.6f);
    run.Process(a.data(), 300, 1);
    run.Process(b.data(), 300, 1);
    EXPECT_EQ(a, std::vector<float>(300, 0.4f));
    EXPECT_EQ(b, std::vector<float>(300, 0.3f));
    run.Process(a.data(), 200, 1);
    EXPECT_EQ(std::vector<float>(a.begin(), a.begin() + 200), std::vector<float>(200, 0.2f));
    EXPECT_EQ(std::vector<float>(a.begin() + 200, a.end()), std::vector<float>(100, 0.4f));
    EXPECT_EQ(b, std::vector<float>(300, 0.3f));
}

TEST(LadspaRun, AValueSetOnAPortBoundToTheRateSurvivesANewRate) {
    const LADSPA_Descriptor* lpf = Module("/usr/lib/ladspa/filter.so", 0);
    ASSERT_NE(lpf, nullptr);
    TLadspaRun run;
    ASSERT_TRUE(run.Choose(lpf));
    const unsigned long cutoff = run.Layout().controlsIn[0];
    ASSERT_TRUE(LADSPA_IS_HINT_SAMPLE_RATE(lpf->PortRangeHints[cutoff].HintDescriptor));
    EXPECT_EQ(run.Wanted(cutoff), 440.f);
    run.SetWanted(cutoff, 1000.f);
    for (uint32_t rate : {48000u, 22050u}) {
        ASSERT_TRUE(run.Make(2, rate));
        EXPECT_EQ(run.Wanted(cutoff), 1000.f) << rate;
    }
}

} // namespace
