// Effects on decode channels: what each does to the spectrum or the level, parameter
// records, ordering, removal, and that parameter changes do not click.

#include "EngineTestUtil.h"

namespace {

HORVCHANNEL OpenTwoTone() {
    const std::string path = TFixtureFolder::File("twotone.wav");
    static bool made = MakeTwoTone(path, 1000, 6000, 2.0);
    if (!made) return 0;
    return OrvStreamCreateFile(false, path.c_str(), 0, 0, ORV_STREAM_DECODE);
}

void SpectrumAfter(HORVCHANNEL h, double seconds, float* fft) {
    std::vector<int16_t> skip(size_t(seconds * 44100) * 2);
    OrvChannelGetData(h, skip.data(), uint32_t(skip.size() * 2));
    ASSERT_EQ(OrvChannelGetData(h, fft, ORV_DATA_FFT2048), 4096u);
}

TEST(EngineEffects, PeakingBandRaisesOnlyItsBand) {
    float plain[1024], boosted[1024];
    HORVCHANNEL h = OpenTwoTone();
    ASSERT_NE(h, 0u);
    SpectrumAfter(h, 0.5, plain);
    OrvStreamFree(h);

    h = OpenTwoTone();
    const HORVFX fx = OrvChannelSetFX(h, ORV_FX_PEAKEQ, 0);
    ASSERT_NE(fx, 0u);
    static const float centres[10] = {30, 60, 180, 360, 600, 1000, 3000, 6000, 12000, 16000};
    TOrvPeakEqParams p{0, 2.5f, 0.f, 0.f, 0.f, ORV_FX_CHAN_ALL};
    for (int i = 0; i < 10; ++i) {
        p.lBand = i;
        p.fCenter = centres[i];
        p.fGain = 0;
        ASSERT_TRUE(OrvFXSetParameters(fx, &p));
    }
    // Band 5 (1 kHz) up by 5 dB, the way the equaliser window sets a band.
    p.lBand = 5;
    ASSERT_TRUE(OrvFXGetParameters(fx, &p));
    EXPECT_FLOAT_EQ(p.fCenter, 1000.f);
    p.fGain = 5;
    ASSERT_TRUE(OrvFXSetParameters(fx, &p));
    SpectrumAfter(h, 0.5, boosted);
    const double gain1k =
        20 * std::log10(Around(boosted, BinOf(1000)) / Around(plain, BinOf(1000)));
    const double gain6k =
        20 * std::log10(Around(boosted, BinOf(6000)) / Around(plain, BinOf(6000)));
    EXPECT_NEAR(gain1k, 5.0, 0.5);
    EXPECT_NEAR(gain6k, 0.0, 0.7);
    // Each band keeps its own record.
    p.lBand = 7;
    ASSERT_TRUE(OrvFXGetParameters(fx, &p));
    EXPECT_FLOAT_EQ(p.fCenter, 6000.f);
    EXPECT_FLOAT_EQ(p.fGain, 0.f);
    // Removed, the effect is gone for good.
    EXPECT_TRUE(OrvChannelRemoveFX(h, fx));
    EXPECT_FALSE(OrvFXSetParameters(fx, &p));
    EXPECT_FALSE(OrvChannelRemoveFX(h, fx));
    OrvStreamFree(h);
}

TEST(EngineEffects, GainChangesDoNotClick) {
    const std::string path = TFixtureFolder::File("click.wav");
    ASSERT_TRUE(MakeSine(path, 200, 1.0, 0.4));
    const HORVCHANNEL h = OrvStreamCreateFile(false, path.c_str(), 0, 0, ORV_STREAM_DECODE);
    const HORVFX fx = OrvChannelSetFX(h, ORV_FX_PEAKEQ, 0);
    TOrvPeakEqParams p{0, 2.5f, 0.f, 200.f, 0.f, ORV_FX_CHAN_ALL};
    OrvFXSetParameters(fx, &p);
    std::vector<int16_t> a(441 * 2), b(441 * 2);
    OrvChannelGetData(h, a.data(), uint32_t(a.size() * 2));
    p.fGain = 15; // the largest jump the window can make
    OrvFXSetParameters(fx, &p);
    OrvChannelGetData(h, b.data(), uint32_t(b.size() * 2));
    // A 200 Hz sine at the new level (x5.6) moves at most 2*pi*200/44100*A per sample.
    const double maxStep = 2 * 3.14159 * 200 / 44100 * 0.4 * 5.63 * 32768 * 1.2;
    int worst = std::abs(b[0] - a[a.size() - 2]);
    for (size_t i = 2; i < b.size(); i += 2)
        worst = std::max(worst, std::abs(b[i] - b[i - 2]));
    EXPECT_LT(worst, maxStep);
    OrvStreamFree(h);
}

double Rms(const std::vector<int16_t>& v, size_t from, size_t to) {
    double s = 0;
    for (size_t i = from; i < to && i < v.size(); ++i)
        s += double(v[i]) * v[i];
    return std::sqrt(s / double(std::max<size_t>(1, std::min(to, v.size()) - from))) / 32768;
}

TEST(EngineEffects, CompressorReverbAndAutoGainAct) {
    const std::string loud = TFixtureFolder::File("loud.wav"),
                      quiet = TFixtureFolder::File("quiet.wav"),
                      burst = TFixtureFolder::File("burst.wav");
    ASSERT_TRUE(MakeSine(loud, 500, 1.0, 0.9));
    ASSERT_TRUE(MakeSine(quiet, 500, 3.0, 0.05));
    ASSERT_TRUE(MakeTwoPart(burst, 500, 0.5, 500, 0.5, 0.5));
    auto run = [](const std::string& file, uint32_t type, const void* params) {
        const HORVCHANNEL h = OrvStreamCreateFile(false, file.c_str(), 0, 0, ORV_STREAM_DECODE);
        if (type) {
            const HORVFX fx = OrvChannelSetFX(h, type, 0);
            EXPECT_TRUE(OrvFXSetParameters(fx, params));
        }
        std::vector<int16_t> pcm = DecodeAll(h);
        OrvStreamFree(h);
        return pcm;
    };
    // Compressor as the equaliser's gain stage sets it: threshold -20 dB, ratio 3.
    const TOrvCompressorParams comp{0, 10, 200, -20, 3, 4};
    const double dry = Rms(run(loud, 0, nullptr), 44100, 88200);
    const double wet = Rms(run(loud, ORV_FX_COMPRESSOR, &comp), 44100, 88200);
    // -1.8 dB in, 18.2 dB over: 12.1 dB less.
    EXPECT_NEAR(20 * std::log10(wet / dry), -12.1, 1.5);

    // Auto-gain lifts a quiet signal towards its target.
    const TOrvDampParams damp{30000, 800, 0.02f, 1, 0.5f, 0};
    const double before = Rms(run(quiet, 0, nullptr), 88200 * 2, 88200 * 3);
    const double after = Rms(run(quiet, ORV_FX_DAMP, &damp), 88200 * 2, 88200 * 3);
    EXPECT_GT(after, before * 3);

    // Reverb at full mix leaves a tail after the sound stops; at -96 dB it does nothing.
    std::vector<int16_t> tone = run(burst, 0, nullptr);
    for (size_t i = 44100; i < tone.size(); ++i)
        tone[i] = 0;
    const std::string cut = TFixtureFolder::File("cut.wav");
    // Write the half-silent version through sox: a 0.5 s tone then 0.5 s of silence.
    const char* argv[] = {"sox", burst.c_str(), cut.c_str(), "trim", "0",
                          "0.5", "pad",         "0",         "0.5",  nullptr};
    ASSERT_EQ(RunProgram(argv), 0);
    const TOrvReverbParams full{0, 0, 1200, 0.1f}, off{0, -96, 1200, 0.1f};
    EXPECT_GT(Rms(run(cut, ORV_FX_REVERB, &full), 44100 + 4410, 88200), 0.005);
    EXPECT_LT(Rms(run(cut, ORV_FX_REVERB, &off), 44100 + 4410, 88200), 0.0005);

    // Switched off just as the tone ends, faded out, and on again in the silence: it starts
    // empty, nothing of the tone's tail comes back.
    const std::string longCut = TFixtureFolder::File("long-cut.wav");
    const char* pad[] = {"sox", burst.c_str(), longCut.c_str(), "trim", "0", "0.5", "pad", "0", "1.5",
                         nullptr};
    ASSERT_EQ(RunProgram(pad), 0);
    const HORVCHANNEL h = OrvStreamCreateFile(false, longCut.c_str(), 0, 0, ORV_STREAM_DECODE);
    const HORVFX fx = OrvChannelSetFX(h, ORV_FX_REVERB, 0);
    ASSERT_TRUE(OrvFXSetParameters(fx, &full));
    const auto take = [&](double seconds) {
        std::vector<int16_t> pcm(size_t(seconds * 44100) * 2);
        uint32_t got = 0;
        while (got < pcm.size() * 2) {
            const uint32_t n = OrvChannelGetData(h, reinterpret_cast<char*>(pcm.data()) + got,
                                                 uint32_t(pcm.size() * 2 - got));
            if (n == ORV_DATA_ERROR || n == 0) break;
            got += n;
        }
        pcm.resize(got / 2);
        return pcm;
    };
    take(0.5);
    ASSERT_TRUE(OrvFXSetParameters(fx, &off));
    EXPECT_GT(Rms(take(0.02), 0, 1764), 0.001); // the tail fades out, not cut
    take(0.4);
    ASSERT_TRUE(OrvFXSetParameters(fx, &full));
    EXPECT_LT(Rms(take(0.5), 0, 44100), 0.0005);
    OrvStreamFree(h);
}

TEST(EngineEffects, AutoGainAfterABoostNeverClips) {
    // A loud tone (-1 dB) lifted 15 dB by a band, then the auto-gain with the equaliser's
    // settings: its limiter holds every peak at full scale. Clipping would show as runs of
    // samples stuck at the rails.
    const std::string loud = TFixtureFolder::File("fullscale.wav");
    ASSERT_TRUE(MakeSine(loud, 1000, 2.0, 0.9));
    auto longestRail = [&](bool autoGain) {
        const HORVCHANNEL h = OrvStreamCreateFile(false, loud.c_str(), 0, 0, ORV_STREAM_DECODE);
        const HORVFX eq = OrvChannelSetFX(h, ORV_FX_PEAKEQ, 0);
        const TOrvPeakEqParams band{0, 2.5f, 0.f, 1000.f, 15.f, ORV_FX_CHAN_ALL};
        EXPECT_TRUE(OrvFXSetParameters(eq, &band));
        if (autoGain) {
            const HORVFX fx = OrvChannelSetFX(h, ORV_FX_DAMP, 0);
            const TOrvDampParams damp{30000, 800, 0.02f, 1, 0.5f, ORV_FX_CHAN_ALL};
            EXPECT_TRUE(OrvFXSetParameters(fx, &damp));
        }
        const std::vector<int16_t> pcm = DecodeAll(h);
        OrvStreamFree(h);
        EXPECT_GT(pcm.size(), 44100u);
        size_t run = 0, longest = 0;
        for (size_t i = 0; i < pcm.size(); i += 2) { // left channel
            run = (pcm[i] >= 32767 || pcm[i] <= -32768) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        return longest;
    };
    EXPECT_GT(longestRail(false), 3u); // the boost alone clips: the check can see it
    EXPECT_LE(longestRail(true), 1u);
}

TEST(EngineEffects, BadParametersAndTypesAreRefused) {
    const HORVCHANNEL h = OpenTwoTone();
    ASSERT_NE(h, 0u);
    EXPECT_EQ(OrvChannelSetFX(h, 0x4242, 0), 0u);
    EXPECT_EQ(OrvErrorGetCode(), ORV_ERROR_ILLTYPE);
    const HORVFX fx = OrvChannelSetFX(h, ORV_FX_PEAKEQ, 0);
    TOrvPeakEqParams p{-1, 1, 0, 1000, 0, -1};
    EXPECT_FALSE(OrvFXSetParameters(fx, &p));
    p.lBand = 0;
    p.fGain = std::nanf("");
    EXPECT_FALSE(OrvFXSetParameters(fx, &p));
    EXPECT_FALSE(OrvFXSetParameters(fx, nullptr));
    OrvStreamFree(h);
    EXPECT_FALSE(OrvFXSetParameters(fx, &p)); // effects go with their channel
}

} // namespace
