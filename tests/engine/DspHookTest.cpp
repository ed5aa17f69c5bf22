// DSP procedures on a channel: what they leave is what is heard (clipped to 16 bits), they run
// by priority, and removing one waits until the mixer has left it.

#include "EngineDsp.h"
#include "EngineTestUtil.h"
#include "WaitUntil.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

struct TGain {
    float gain = 0.5f;
    std::atomic<uint32_t> calls{0};
    std::atomic<uint32_t> chans{0}, freq{0};
};

void GainProc(HORVDSP, HORVCHANNEL, float* buf, uint32_t frames, uint32_t chans, uint32_t freq,
              void* user) {
    auto* g = static_cast<TGain*>(user);
    for (uint32_t i = 0; i < frames * chans; ++i)
        buf[i] *= g->gain;
    g->chans = chans;
    g->freq = freq;
    ++g->calls;
}

void AddProc(HORVDSP, HORVCHANNEL, float* buf, uint32_t frames, uint32_t chans, uint32_t,
             void* user) {
    const float add = *static_cast<float*>(user);
    for (uint32_t i = 0; i < frames * chans; ++i)
        buf[i] += add;
}

// Peak of the last heard 16-bit samples.
int HeardPeak(HORVCHANNEL h) {
    int16_t s[2048] = {};
    const uint32_t got = OrvChannelGetData(h, s, sizeof s);
    if (got == ORV_DATA_ERROR) return -1;
    int peak = 0;
    for (uint32_t i = 0; i < got / 2; ++i)
        peak = std::max(peak, std::abs(int(s[i])));
    return peak;
}

class EngineDsp : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(OrvInit(0, 44100, 0, nullptr)) << OrvErrorGetCode(); }
    void TearDown() override { OrvFree(); }
    // Waits until what is heard has settled at the DSP's new level.
    static bool PeakNear(HORVCHANNEL h, int want, int tolerance) {
        return WaitUntil([&] { return std::abs(HeardPeak(h) - want) <= tolerance; }, 3s);
    }
};

TEST_F(EngineDsp, PlayingChannelIsHeardThroughTheDspUntilItIsRemoved) {
    const std::string path = TFixtureFolder::File("dsp-play.wav");
    ASSERT_TRUE(MakeSine(path, 1000, 10.0, 0.5));
    const HORVCHANNEL h = OrvStreamCreateFile(false, path.c_str(), 0, 0, 0);
    ASSERT_NE(h, 0u);
    TGain half;
    const HORVDSP dsp = OrvChannelSetDSP(h, GainProc, &half, 0);
    ASSERT_NE(dsp, 0u);
    ASSERT_TRUE(OrvChannelPlay(h, false));
    EXPECT_TRUE(PeakNear(h, 8192, 300)) << HeardPeak(h);
    EXPECT_EQ(half.chans.load(), 2u);
    EXPECT_EQ(half.freq.load(), 44100u);

    // Louder than full scale comes out clipped, never wrapped round to the other sign.
    half.gain = 4.f;
    EXPECT_TRUE(PeakNear(h, 32767, 1)) << HeardPeak(h);
    int16_t s[4096];
    const uint32_t got = OrvChannelGetData(h, s, sizeof s);
    ASSERT_NE(got, ORV_DATA_ERROR);
    int atRails = 0;
    int worstStep = 0;
    for (uint32_t i = 2; i < got / 2; ++i) {
        // A wrapped sample would jump from one rail to the other.
        worstStep = std::max(worstStep, std::abs(int(s[i]) - int(s[i - 2])));
        atRails += s[i] >= 32767 || s[i] <= -32768;
    }
    EXPECT_LT(worstStep, 20000);
    EXPECT_GT(atRails, 100);

    ASSERT_TRUE(OrvChannelRemoveDSP(h, dsp));
    const uint32_t after = half.calls;
    EXPECT_TRUE(PeakNear(h, 16384, 300)) << HeardPeak(h);
    EXPECT_EQ(half.calls.load(), after); // never called again once removal returned
    EXPECT_FALSE(OrvChannelRemoveDSP(h, dsp));
    EXPECT_EQ(OrvErrorGetCode(), ORV_ERROR_HANDLE);
    EXPECT_EQ(OrvChannelSetDSP(h, nullptr, nullptr, 0), 0u);
    OrvStreamFree(h);
}

TEST_F(EngineDsp, RemovalWaitsForAProcedureStillRunning) {
    const std::string path = TFixtureFolder::File("dsp-slow.wav");
    ASSERT_TRUE(MakeSine(path, 1000, 10.0, 0.5));
    const HORVCHANNEL h = OrvStreamCreateFile(false, path.c_str(), 0, 0, 0);
    ASSERT_NE(h, 0u);
    struct TSlow {
        std::atomic<bool> inside{false};
        std::atomic<uint32_t> calls{0};
    } slow;
    const auto proc = [](HORVDSP, HORVCHANNEL, float*, uint32_t, uint32_t, uint32_t, void* u) {
        auto* s = static_cast<TSlow*>(u);
        s->inside = true;
        std::this_thread::sleep_for(30ms);
        ++s->calls;
        s->inside = false;
    };
    const HORVDSP dsp = OrvChannelSetDSP(h, proc, &slow, 0);
    ASSERT_TRUE(OrvChannelPlay(h, false));
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(WaitUntil([&] { return slow.inside.load(); }, 3s, 1ms));
        if (round < 4) continue;
        ASSERT_TRUE(OrvChannelRemoveDSP(h, dsp));
        EXPECT_FALSE(slow.inside.load()); // the pass it caught had finished
        const uint32_t calls = slow.calls;
        std::this_thread::sleep_for(150ms);
        EXPECT_EQ(slow.calls.load(), calls);
    }
    OrvStreamFree(h);
}

TEST_F(EngineDsp, FreeingTheChannelWaitsForAProcedureStillRunning) {
    const std::string path = TFixtureFolder::File("dsp-free.wav");
    ASSERT_TRUE(MakeSine(path, 1000, 10.0, 0.5));
    const HORVCHANNEL h = OrvStreamCreateFile(false, path.c_str(), 0, 0, 0);
    ASSERT_NE(h, 0u);
    std::atomic<bool> inside{false};
    const auto proc = [](HORVDSP, HORVCHANNEL, float*, uint32_t, uint32_t, uint32_t, void* u) {
        auto* in = static_cast<std::atomic<bool>*>(u);
        *in = true;
        std::this_thread::sleep_for(30ms);
        *in = false;
    };
    ASSERT_NE(OrvChannelSetDSP(h, proc, &inside, 0), 0u);
    ASSERT_TRUE(OrvChannelPlay(h, false));
    ASSERT_TRUE(WaitUntil([&] { return inside.load(); }, 3s, 1ms));
    ASSERT_TRUE(OrvStreamFree(h));
    EXPECT_FALSE(inside.load()); // its owner may free the state now
}

TEST_F(EngineDsp, DecodeChannelRunsProceduresByPriority) {
    const std::string path = TFixtureFolder::File("dsp-decode.wav");
    ASSERT_TRUE(MakeSine(path, 500, 0.5, 0.5));
    float quarter = 0.25f;
    TGain half;
    // Halving then adding a quarter gives a peak of 0.5; the other order gives 0.375.
    const struct {
        int32_t gainPriority, addPriority;
        double peak;
    } cases[] = {{2, 1, 0.5}, {1, 2, 0.375}};
    for (const auto& c : cases) {
        const HORVCHANNEL h = OrvStreamCreateFile(false, path.c_str(), 0, 0, ORV_STREAM_DECODE);
        ASSERT_NE(h, 0u);
        ASSERT_NE(OrvChannelSetDSP(h, AddProc, &quarter, c.addPriority), 0u);
        ASSERT_NE(OrvChannelSetDSP(h, GainProc, &half, c.gainPriority), 0u);
        const std::vector<int16_t> pcm = DecodeAll(h);
        ASSERT_GT(pcm.size(), 40000u);
        int peak = 0;
        for (int16_t v : pcm)
            peak = std::max(peak, int(v));
        EXPECT_NEAR(peak / 32768.0, c.peak, 0.01) << c.gainPriority;
        OrvStreamFree(h);
    }
}

TEST_F(EngineDsp, ProcedureMayRemoveItself) {
    // A procedure that removes itself would wait for its own pass: the engine lets it go and
    // frees the old list later instead.
    const std::string path = TFixtureFolder::File("dsp-self.wav");
    ASSERT_TRUE(MakeSine(path, 500, 0.5, 0.5));
    const HORVCHANNEL h = OrvStreamCreateFile(false, path.c_str(), 0, 0, ORV_STREAM_DECODE);
    struct TSelf {
        HORVDSP dsp = 0;
        int calls = 0;
    } self;
    const auto proc = [](HORVDSP dsp, HORVCHANNEL ch, float*, uint32_t, uint32_t, uint32_t,
                         void* u) {
        auto* s = static_cast<TSelf*>(u);
        ++s->calls;
        OrvChannelRemoveDSP(ch, dsp);
    };
    self.dsp = OrvChannelSetDSP(h, proc, &self, 0);
    DecodeAll(h);
    EXPECT_EQ(self.calls, 1);
    OrvStreamFree(h);
}

} // namespace
