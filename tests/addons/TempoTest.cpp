// The tempo wrapper: tempo, pitch and rate change what comes out; neutral settings pass
// the source through untouched; positions and seeking speak in the source's bytes.

#include "AddonLoader.h"
#include "EngineTestUtil.h"

#include <chrono>
#include <thread>

namespace {

class TempoWrapper : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadAddonsFrom(ORVESSA_BIN_DIR); }
    static void TearDownTestSuite() { UnloadAddons(); }
    // The file name depends only on int(freq), so calls with the same tone but another length
    // rewrite the same file. Returns 0 if the WAV cannot be made.
    HORVCHANNEL Source(double freq = 1000, double seconds = 2.0) {
        const std::string path =
            TFixtureFolder::File("tempo-" + std::to_string(int(freq)) + ".wav");
        if (!MakeSine(path, freq, seconds)) return 0;
        return OrvStreamCreateFile(false, path.c_str(), 0, 0, ORV_STREAM_DECODE);
    }
    HORVCHANNEL Wrap(HORVCHANNEL src) {
        // ORV_FX_FREESOURCE ties the source's life to the wrapper, and ORV_STREAM_DECODE makes the
        // wrapper a decode channel the test pulls data from.
        return Addon.FX_TempoCreate(src, ORV_FX_FREESOURCE | ORV_STREAM_DECODE | 3);
    }
};

// Tempo 0, pitch 0 and the source's own rate of 44100 must give output that is bit-identical to
// the unwrapped source.
TEST_F(TempoWrapper, NeutralSettingsPassTheSourceThrough) {
    ASSERT_TRUE(FxAvailable);
    const HORVCHANNEL plain = Source();
    const std::vector<int16_t> expected = DecodeAll(plain);
    // The reference stream is freed, and the wrapper gets a fresh source that starts from its
    // beginning.
    OrvStreamFree(plain);
    // With default arguments this is a 1000 Hz tone lasting 2 s.
    const HORVCHANNEL t = Wrap(Source());
    ASSERT_NE(t, 0u);
    EXPECT_TRUE(OrvChannelSetAttribute(t, ORV_ATTRIB_TEMPO, 0));
    EXPECT_TRUE(OrvChannelSetAttribute(t, ORV_ATTRIB_TEMPO_PITCH, 0));
    EXPECT_TRUE(OrvChannelSetAttribute(t, ORV_ATTRIB_TEMPO_FREQ, 44100));
    TOrvChannelInfo info{};
    OrvChannelGetInfo(t, &info);
    EXPECT_EQ(info.ctype, ORV_CTYPE_STREAM_TEMPO);
    EXPECT_EQ(DecodeAll(t), expected);
    OrvStreamFree(t);
}

struct TTempoCase {
    uint32_t attrib;
    float value;
    double seconds; // output length of a 2 s source
    double freq;    // tone heard
};

class TempoCases : public TempoWrapper, public ::testing::WithParamInterface<TTempoCase> {};

TEST_P(TempoCases, ChangeLengthAndPitchAsAsked) {
    const TTempoCase& c = GetParam();
    const HORVCHANNEL t = Wrap(Source());
    ASSERT_NE(t, 0u);
    ASSERT_TRUE(OrvChannelSetAttribute(t, c.attrib, c.value));
    float back = 0;
    // Reading the attribute back must return exactly the value that was set.
    ASSERT_TRUE(OrvChannelGetAttribute(t, c.attrib, &back));
    EXPECT_FLOAT_EQ(back, c.value);
    // 4410 stereo frames, 0.1 s at 44100, are read and discarded so the spectrum is taken after
    // the start.
    std::vector<int16_t> skip(4410 * 2);
    // The size is given in bytes, 2 per int16.
    OrvChannelGetData(t, skip.data(), uint32_t(skip.size() * 2));
    float fft[1024];
    // An FFT2048 request consumes 2048 frames and returns 1024 floats, which is 4096 bytes.
    ASSERT_EQ(OrvChannelGetData(t, fft, ORV_DATA_FFT2048), 4096u);
    // A tolerance of 1 bin around the expected tone's bin.
    EXPECT_NEAR(PeakBin(fft), BinOf(c.freq), 1);
    // Total output frames: what is left (int16 count / 2), plus the 4410 skipped frames and the
    // 2048 the FFT consumed. For tempo +100 this should be about 44100 frames, or 1.0 s.
    const size_t rest = DecodeAll(t).size() / 2 + 4410 + 2048;
    EXPECT_NEAR(double(rest) / 44100, c.seconds, 0.08);
    OrvStreamFree(t);
}

// Tempo +100 halves the length and -50 doubles it to 4 s, both at the original pitch. Pitch ±12
// moves the tone an octave to 2000 or 500 Hz while the length stays 2 s. A rate of 22050 on the
// 44100 source slows both, giving 4 s at 500 Hz.
INSTANTIATE_TEST_SUITE_P(Attributes, TempoCases,
                         ::testing::Values(TTempoCase{ORV_ATTRIB_TEMPO, 100, 1.0, 1000},
                                           TTempoCase{ORV_ATTRIB_TEMPO, -50, 4.0, 1000},
                                           TTempoCase{ORV_ATTRIB_TEMPO_PITCH, 12, 2.0, 2000},
                                           TTempoCase{ORV_ATTRIB_TEMPO_PITCH, -12, 2.0, 500},
                                           TTempoCase{ORV_ATTRIB_TEMPO_FREQ, 22050, 4.0, 500}));

TEST_F(TempoWrapper, PositionsAndSeekingAreTheSources) {
    const HORVCHANNEL src = Source(1000, 3.0);
    const HORVCHANNEL t = Wrap(src);
    ASSERT_NE(t, 0u);
    // Tempo +50 plays the source at 1.5 times its speed.
    OrvChannelSetAttribute(t, ORV_ATTRIB_TEMPO, 50);
    // The wrapper reports its length in the source's bytes, not in the shorter output.
    EXPECT_EQ(OrvChannelGetLength(t, ORV_POS_BYTE), OrvChannelGetLength(src, ORV_POS_BYTE));
    std::vector<int16_t> buf(44100 * 2);
    OrvChannelGetData(t, buf.data(), uint32_t(buf.size() * 2)); // 1 s out = 1.5 s of source
    EXPECT_NEAR(OrvChannelBytes2Seconds(t, OrvChannelGetPosition(t, ORV_POS_BYTE)), 1.5, 0.1);
    // Seconds2Bytes and the seek both speak in source time, so the wrapper must land at 2.0 s of
    // the source.
    ASSERT_TRUE(OrvChannelSetPosition(t, OrvChannelSeconds2Bytes(t, 2.0), ORV_POS_BYTE));
    EXPECT_NEAR(OrvChannelBytes2Seconds(t, OrvChannelGetPosition(t, ORV_POS_BYTE)), 2.0, 0.01);
    // The remaining 1 s of source at 1.5x gives about 0.667 s of output.
    EXPECT_NEAR(double(DecodeAll(t).size()) / 2 / 44100, 1.0 / 1.5, 0.05);
    // The source goes with the wrapper.
    EXPECT_TRUE(OrvStreamFree(t));
    // Fails because freeing the wrapper already freed the source through ORV_FX_FREESOURCE.
    EXPECT_FALSE(OrvStreamFree(src));
}

TEST_F(TempoWrapper, PitchChangesAreHeardAtOnceWhilePlaying) {
    ASSERT_TRUE(OrvInit(0, 44100, 0, nullptr));
    // Without ORV_STREAM_DECODE the wrapper plays on device 0, set up by OrvInit.
    const HORVCHANNEL t = Addon.FX_TempoCreate(Source(1000, 3.0), ORV_FX_FREESOURCE);
    ASSERT_NE(t, 0u);
    ASSERT_TRUE(OrvChannelPlay(t, false));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double before = OrvChannelBytes2Seconds(t, OrvChannelGetPosition(t, ORV_POS_BYTE));
    // +12 semitones moves the 1000 Hz tone up an octave, to the 2000 Hz checked below.
    ASSERT_TRUE(OrvChannelSetAttribute(t, ORV_ATTRIB_TEMPO_PITCH, 12));
    // Well inside the 500 ms decoded ahead: the new pitch must already be what plays.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    float fft[1024];
    ASSERT_EQ(OrvChannelGetData(t, fft, ORV_DATA_FFT2048), 4096u);
    EXPECT_NEAR(PeakBin(fft), BinOf(2000), 1);
    // The place in the song did not jump.
    const double after = OrvChannelBytes2Seconds(t, OrvChannelGetPosition(t, ORV_POS_BYTE));
    // Over 150 ms of wall time the position must advance by about 0.15 s, within 0.08 s.
    EXPECT_NEAR(after - before, 0.15, 0.08);
    OrvFree();
}

TEST_F(TempoWrapper, PlayingSourcesAndUnknownAttributesAreRefused) {
    ASSERT_TRUE(OrvInit(0, 44100, 0, nullptr));
    const std::string path = TFixtureFolder::File("tempo-play.wav");
    ASSERT_TRUE(MakeSine(path, 440, 0.5));
    // Flags of 0 make this a normal stream rather than a decode channel.
    const HORVCHANNEL playing = OrvStreamCreateFile(false, path.c_str(), 0, 0, 0);
    // A source that is not a decode channel is refused, with ORV_ERROR_DECODE.
    EXPECT_EQ(Addon.FX_TempoCreate(playing, ORV_FX_FREESOURCE), 0u);
    EXPECT_EQ(OrvErrorGetCode(), ORV_ERROR_DECODE);
    // The way the player uses it: a wrapper that plays on the device.
    const HORVCHANNEL t = Addon.FX_TempoCreate(
        OrvStreamCreateFile(false, path.c_str(), 0, 0, ORV_STREAM_DECODE), ORV_FX_FREESOURCE | 3);
    ASSERT_NE(t, 0u);
    EXPECT_TRUE(OrvChannelPlay(t, false));
    // The plain stream is not a tempo channel, so setting a tempo attribute on it fails with
    // ORV_ERROR_ILLTYPE.
    EXPECT_FALSE(OrvChannelSetAttribute(playing, ORV_ATTRIB_TEMPO, 10));
    EXPECT_EQ(OrvErrorGetCode(), ORV_ERROR_ILLTYPE);
    // An attribute value the wrapper does not know is refused even on a tempo channel.
    EXPECT_FALSE(OrvChannelSetAttribute(t, 0x7777, 1));
    OrvFree();
}

} // namespace
