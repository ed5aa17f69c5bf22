/*
 * Drives the equaliser controller against a fake effects engine, checking which effects each call
 * attaches to the engine's current channel and with which parameters. The fixture sets channel 7
 * before each test. InitEq attaches the chain, the position setters then change single effects,
 * and SetEqOnOff and SetAutoGain remove or restore parts. A fresh InitEq on a new channel rebuilds
 * everything from the stored slider positions. LevelTimerTick reads the fake's level word, low
 * half left and high half right.
 */
#include "EqController.h"
#include "FakeEqEffects.h"

#include <gtest/gtest.h>

namespace {
// The order the chain must have on a channel; auto gain, when attached, comes after these three.
const std::vector<int> kChain = {EQ_FX_PEAKEQ, EQ_FX_COMPRESSOR, EQ_FX_REVERB};

struct EqControllerTest : testing::Test {
    TFakeEqEffects engine;
    TEqController eq{engine};
    void SetUp() override { engine.Channel = 7; }
    // On a missing equaliser the test fails but a shared empty effect is returned, so callers
    // never dereference null.
    const TFakeEqEffects::Fx& PeakEq(HCHANNEL ch = 7) {
        const auto* fx = engine.Find(ch, EQ_FX_PEAKEQ);
        EXPECT_NE(fx, nullptr);
        static TFakeEqEffects::Fx none{};
        return fx ? *fx : none;
    }
};
} // namespace

TEST_F(EqControllerTest, InitEqAttachesTheChainWithTenBandsAndTheDesignedParameters) {
    eq.InitEq();
    EXPECT_EQ(engine.TypesOn(7), kChain);
    const auto& bands = PeakEq().Bands;
    ASSERT_EQ(bands.size(), 10u);
    for (int i = 0; i < EqBandCount; ++i) {
        const TPeakEqParams& b = bands.at(i);
        EXPECT_EQ(b.Center, float(EqBandTable[size_t(i)].Frequency)) << i;
        EXPECT_EQ(b.Bandwidth, 2.5f);
        EXPECT_EQ(b.Q, 0.0f);
        EXPECT_EQ(b.Channel, EQ_ALL_CHANNELS);
        EXPECT_EQ(b.Gain, 0.0f);
    }
    const TReverbParams& r = engine.Find(7, EQ_FX_REVERB)->Reverb;
    EXPECT_FLOAT_EQ(r.ReverbMix, -49.152f); // reverb slider at 0
    EXPECT_EQ(r.ReverbTime, 1200.0f);
    EXPECT_FLOAT_EQ(r.HighFreqRTRatio, 0.1f);
    EXPECT_EQ(r.InGain, 0.0f);
    const TCompressorParams& g = engine.Find(7, EQ_FX_COMPRESSOR)->Compressor;
    EXPECT_EQ(g.Gain, 0.0f);
    EXPECT_EQ(g.Attack, 10.0f);
    EXPECT_EQ(g.Release, 200.0f);
    EXPECT_EQ(g.Threshold, -20.0f);
    EXPECT_EQ(g.Ratio, 3.0f);
    EXPECT_EQ(g.Predelay, 4.0f);
}

TEST_F(EqControllerTest, EachSliderDrivesOnlyItsOwnBand) {
    eq.InitEq();
    // A band's slider position is stored negated and its gain is that value divided by three: -15
    // stores 15 and gives a gain of 5, while 4 stores -4 and gives -1.
    eq.SetBandPosition(3, -15);
    eq.SetBandPosition(7, 4);
    const auto& bands = PeakEq().Bands;
    for (int i = 0; i < EqBandCount; ++i) {
        const float want = i == 3 ? 5.0f : i == 7 ? -1.0f : 0.0f;
        EXPECT_EQ(bands.at(i).Gain, want) << i;
        EXPECT_EQ(bands.at(i).Center, float(EqBandTable[size_t(i)].Frequency)) << i;
    }
    EXPECT_EQ(eq.BandValues[3], 15);
    EXPECT_EQ(eq.BandValues[7], -4);

    // The gain slider maps -15 to a compressor gain of 7, and later -4 to 2.
    eq.SetGainPosition(-15);
    EXPECT_EQ(engine.Find(7, EQ_FX_COMPRESSOR)->Compressor.Gain, 7.0f);
    // Reverb position 16 is the top and gives a mix of 0; 8 gives -6.144 and 0 gives -49.152.
    eq.SetReverbPosition(16);
    EXPECT_EQ(engine.Find(7, EQ_FX_REVERB)->Reverb.ReverbMix, 0.0f);
    eq.SetReverbPosition(99); // clamped like the slider
    EXPECT_EQ(eq.ReverbPosition(), 16);
}

TEST_F(EqControllerTest, SwitchingOffRemovesTheChainAndOnRestoresEverySlider) {
    eq.InitEq();
    eq.SetBandPosition(0, -9);
    eq.SetEqOnOff(false);
    EXPECT_TRUE(engine.TypesOn(7).empty());
    eq.SetBandPosition(1, -6); // the curve still follows while off
    EXPECT_EQ(eq.BandValues[1], 6);

    eq.SetEqOnOff(true);
    EXPECT_EQ(engine.TypesOn(7), kChain);
    EXPECT_EQ(PeakEq().Bands.at(0).Gain, 3.0f);
    EXPECT_EQ(PeakEq().Bands.at(1).Gain, 2.0f);
    EXPECT_EQ(PeakEq().Bands.at(2).Gain, 0.0f);
}

TEST_F(EqControllerTest, ANewStreamGetsEverythingBackWithoutMovingASlider) {
    eq.InitEq();
    eq.SetDSP_Auto();
    eq.SetBandPosition(5, -12);
    eq.SetGainPosition(-4);
    eq.SetReverbPosition(8);

    // Clearing the fake's effects and moving to channel 9 stands for a new stream, so every value
    // checked below must come from the controller's stored positions.
    engine.Effects.clear(); // the old stream's effects died with it
    engine.Channel = 9;
    eq.InitEq();
    eq.SetDSP_Auto();
    EXPECT_EQ(engine.TypesOn(9),
              (std::vector<int>{EQ_FX_PEAKEQ, EQ_FX_COMPRESSOR, EQ_FX_REVERB, EQ_FX_AUTOGAIN}));
    EXPECT_EQ(PeakEq(9).Bands.at(5).Gain, 4.0f);
    EXPECT_EQ(engine.Find(9, EQ_FX_COMPRESSOR)->Compressor.Gain, 2.0f);
    EXPECT_FLOAT_EQ(engine.Find(9, EQ_FX_REVERB)->Reverb.ReverbMix, -6.144f);
}

TEST_F(EqControllerTest, RepeatedCallsOnOneChannelReplaceInsteadOfStacking) {
    eq.InitEq();
    eq.InitEq();
    EXPECT_EQ(engine.TypesOn(7), kChain);

    eq.SetDSP_Auto();
    eq.SetDSP_Auto(); // e.g. after a DSP plug-in was chosen on the playing channel
    ASSERT_EQ(engine.TypesOn(7).size(), 4u);
    const TAutoGainParams& a = engine.Find(7, EQ_FX_AUTOGAIN)->AutoGain;
    EXPECT_EQ(a.Target, 30000.0f);
    EXPECT_EQ(a.Quiet, 800.0f);
    EXPECT_FLOAT_EQ(a.Rate, 0.02f);
    EXPECT_EQ(a.Gain, 1.0f);
    EXPECT_FLOAT_EQ(a.Delay, 0.5f);
    EXPECT_EQ(a.Channel, 0);

    eq.SetAutoGain(false);
    EXPECT_EQ(engine.TypesOn(7), kChain);
}

// Channel 0 means no stream: nothing is attached, the equaliser handle stays 0, and the meter tick
// reports false.
TEST_F(EqControllerTest, WithoutAChannelNothingIsAttachedButTheSlidersStillCount) {
    engine.Channel = 0;
    eq.InitEq();
    eq.SetDSP_Auto();
    eq.SetBandPosition(2, -3);
    EXPECT_TRUE(engine.Effects.empty());
    EXPECT_EQ(eq.FxPeakEq, 0u);
    EXPECT_EQ(eq.BandValues[2], 3);
    EXPECT_FALSE(eq.LevelTimerTick());
}

TEST_F(EqControllerTest, LevelMeterRisesAtOnceAndFallsBy2000PerTick) {
    struct Tick {
        uint32_t level;
        int left, right;
    };
    // Each row gives the level word, then the meter after that tick. A higher reading is taken at
    // once, while a lower one only lowers the shown value by 2000: 30000 then 0 shows 28000, and
    // 5000 then 0 shows 3000.
    const Tick ticks[] = {
        {30000 | 5000u << 16, 30000, 5000},
        {0, 28000, 3000},
        {29000 | 100u << 16, 29000, 1000},
        {0, 27000, 0},
        {0xFFFFFFFF, 25000, 0}, // a failed query does not jump to full scale
        {32768 | 32768u << 16, 32768, 32768},
    };
    for (const Tick& t : ticks) {
        engine.Level = t.level;
        ASSERT_TRUE(eq.LevelTimerTick());
        EXPECT_EQ(eq.Meter.LevelLeft, t.left) << t.level;
        EXPECT_EQ(eq.Meter.LevelRight, t.right) << t.level;
    }
    engine.Level = 0;
    // From 32768, sixteen falls of 2000 leave 768, so the seventeenth tick reaches zero.
    for (int i = 0; i < 17; ++i)
        eq.LevelTimerTick();
    EXPECT_EQ(eq.Meter.LevelLeft, 0); // a full-scale fall takes 17 ticks, about half a second
}
