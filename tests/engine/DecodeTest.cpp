// Opening files, decode channels, positions, seeking, bad input and handle errors.

#include "EngineTestUtil.h"

#include <fstream>

namespace {

struct TFormatCase {
    const char* file;
    uint32_t ctype;
    double lengthTolerance; // seconds; lossy encoders pad
};

class EngineFormats : public ::testing::TestWithParam<TFormatCase> {};

// Writes a 2 s, 1 kHz stereo sine to the fixture file, opens it as a decode-only channel, and
// checks the reported format, the file name echoed back, the decoded length and the dominant
// spectral bin.
TEST_P(EngineFormats, OpensWithFormatLengthAndTone) {
    const TFormatCase& c = GetParam();
    const std::string path = TFixtureFolder::File(c.file);
    ASSERT_TRUE(MakeSine(path, 1000, 2.0));
    const HORVCHANNEL h = OrvStreamCreateFile(false, path.c_str(), 0, 0, ORV_STREAM_DECODE);
    ASSERT_NE(h, 0u) << c.file << " error " << OrvErrorGetCode();
    TOrvChannelInfo info{};
    ASSERT_TRUE(OrvChannelGetInfo(h, &info));
    EXPECT_EQ(info.freq, 44100u);
    EXPECT_EQ(info.chans, 2u);
    EXPECT_EQ(info.ctype, c.ctype);
    EXPECT_EQ(std::string(info.filename), path);
    const uint64_t len = OrvChannelGetLength(h, ORV_POS_BYTE);
    // The byte length is turned back into seconds. For example, 2 s at 44100 Hz in 16-bit stereo
    // is 352800 bytes, which should convert back to about 2.0 within the row's tolerance.
    EXPECT_NEAR(OrvChannelBytes2Seconds(h, len), 2.0, c.lengthTolerance);
    // Half a second in, the spectrum shows the tone.
    std::vector<int16_t> skip(22050 * 2);
    // 22050 stereo frames are 44100 int16 samples, or 88200 bytes, which is 0.5 s. The call must
    // deliver all of it, so a short read fails here.
    ASSERT_EQ(OrvChannelGetData(h, skip.data(), uint32_t(skip.size() * 2)), skip.size() * 2);
    float fft[1024];
    // With an FFT flag, the size argument is the request itself, not a byte count. 1024 float
    // magnitudes come back, which is 4096 bytes, and removing DC keeps bin 0 from winning.
    ASSERT_EQ(OrvChannelGetData(h, fft, ORV_DATA_FFT2048 | ORV_DATA_FFT_REMOVEDC), 4096u);
    // A 2048-point FFT at 44100 Hz has bins about 21.5 Hz apart, so the tone must land in exactly
    // the bin BinOf computes for 1000 Hz.
    EXPECT_EQ(PeakBin(fft), BinOf(1000));
    EXPECT_TRUE(OrvStreamFree(h));
}

// An .au file is expected to report the WAV channel type. MP3 gets a 0.06 s length tolerance,
// while the other formats must match to 1 ms.
INSTANTIATE_TEST_SUITE_P(Core, EngineFormats,
                         ::testing::Values(TFormatCase{"f.wav", ORV_CTYPE_STREAM_WAV, 0.001},
                                           TFormatCase{"f.aiff", ORV_CTYPE_STREAM_AIFF, 0.001},
                                           TFormatCase{"f.au", ORV_CTYPE_STREAM_WAV, 0.001},
                                           TFormatCase{"f.mp3", ORV_CTYPE_STREAM_MP3, 0.06},
                                           TFormatCase{"f.ogg", ORV_CTYPE_STREAM_OGG, 0.001}));

TEST(EngineDecode, PositionFollowsDataAndSeeking) {
    const std::string path = TFixtureFolder::File("pos.wav");
    ASSERT_TRUE(MakeSine(path, 440, 3.0));
    const HORVCHANNEL h = OrvStreamCreateFile(false, path.c_str(), 0, 0, ORV_STREAM_DECODE);
    ASSERT_NE(h, 0u);
    std::vector<int16_t> buf(4000);
    // 8000 bytes are 2000 stereo 16-bit frames. The byte position must advance by exactly what was
    // delivered.
    EXPECT_EQ(OrvChannelGetData(h, buf.data(), 8000), 8000u);
    EXPECT_EQ(OrvChannelGetPosition(h, ORV_POS_BYTE), 8000u);
    const uint64_t mid = OrvChannelSeconds2Bytes(h, 1.5);
    // 1.5 s × 44100 frames × 4 bytes per frame is 264600, an exact value, so the conversion must
    // not round.
    EXPECT_EQ(mid, 1.5 * 44100 * 4);
    ASSERT_TRUE(OrvChannelSetPosition(h, mid, ORV_POS_BYTE));
    EXPECT_EQ(OrvChannelGetPosition(h, ORV_POS_BYTE), mid);
    // Past the end: refused, the position stays.
    const uint64_t len = OrvChannelGetLength(h, ORV_POS_BYTE);
    // A target 4000 bytes past the end is refused with ORV_ERROR_POSITION, and the next check
    // shows the earlier position survives the failed seek.
    EXPECT_FALSE(OrvChannelSetPosition(h, len + 4000, ORV_POS_BYTE));
    EXPECT_EQ(OrvErrorGetCode(), ORV_ERROR_POSITION);
    EXPECT_EQ(OrvChannelGetPosition(h, ORV_POS_BYTE), mid);
    // What remains is exactly the second half; then the end is reported as an error.
    const std::vector<int16_t> rest = DecodeAll(h);
    // DecodeAll returns int16 samples, so size × 2 gives bytes. For this 3 s file that is 529200 −
    // 264600 = 264600 bytes.
    EXPECT_EQ(rest.size() * 2, len - mid);
    // Once the stream is drained, a further read returns ORV_DATA_ERROR rather than 0, sets
    // ORV_ERROR_ENDED and leaves the channel stopped.
    EXPECT_EQ(OrvChannelGetData(h, buf.data(), 8000), ORV_DATA_ERROR);
    EXPECT_EQ(OrvErrorGetCode(), ORV_ERROR_ENDED);
    EXPECT_EQ(OrvChannelIsActive(h), ORV_ACTIVE_STOPPED);
    OrvStreamFree(h);
}

TEST(EngineDecode, MemoryStreamsDecodeLikeFiles) {
    const std::string path = TFixtureFolder::File("mem.ogg");
    ASSERT_TRUE(MakeSine(path, 700, 1.0));
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from parsing as a function declaration. The empty braces
    // build the end-of-stream iterator, so the whole file is read.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    const HORVCHANNEL a = OrvStreamCreateFile(false, path.c_str(), 0, 0, ORV_STREAM_DECODE);
    const HORVCHANNEL b =
        OrvStreamCreateFile(true, bytes.data(), 0, bytes.size(), ORV_STREAM_DECODE);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(DecodeAll(a), DecodeAll(b));
    OrvStreamFree(a);
    OrvStreamFree(b);
}

TEST(EngineDecode, BadInputGivesZeroAndAnError) {
    const std::string dir = TFixtureFolder::Dir();
    const std::string good = dir + "/bad-src.mp3";
    ASSERT_TRUE(MakeSine(good, 440, 1.0));
    std::ifstream in(good, std::ios::binary);
    std::vector<char> mp3((std::istreambuf_iterator<char>(in)), {});
    // The temporary ofstream is destroyed at the end of the statement, so the file is flushed and
    // closed before its path is returned and opened.
    auto write = [&](const std::string& name, const std::string& content) {
        std::ofstream(dir + "/" + name, std::ios::binary) << content;
        return dir + "/" + name;
    };
    struct TCase {
        std::string path;
        int32_t error;
    } cases[] = {
        {dir + "/missing.wav", ORV_ERROR_FILEOPEN},
        {dir, ORV_ERROR_FILEOPEN}, // a folder
        {write("empty.mp3", ""), ORV_ERROR_FILEFORM},
        {write("text.mp3", std::string(5000, 'x')), ORV_ERROR_FILEFORM},
        {write("head.wav", std::string("RIFF\x10\0\0\0WAVEfmt ", 16)), ORV_ERROR_FORMAT},
        {write("head.ogg", std::string("OggS\0\x02garbage", 13)), ORV_ERROR_FORMAT},
        // An MP3 label on a WAV header with nothing behind it is judged by content.
        {write("mislabel.mp3", std::string("RIFF\x24\0\0\0WAVEfmt ", 16)), ORV_ERROR_FORMAT},
    };
    for (const TCase& c : cases) {
        // Every case must fail with a zero handle and leave its own error code. This is checked
        // separately for a missing file, a folder, empty or text content, and truncated headers.
        EXPECT_EQ(OrvStreamCreateFile(false, c.path.c_str(), 0, 0, ORV_STREAM_DECODE), 0u)
            << c.path;
        EXPECT_EQ(OrvErrorGetCode(), c.error) << c.path;
    }
    // A truncated MP3 still opens and plays what is there, without running past it.
    const std::string cut = write("cut.mp3", std::string(mp3.data(), mp3.size() / 3));
    const HORVCHANNEL h = OrvStreamCreateFile(false, cut.c_str(), 0, 0, ORV_STREAM_DECODE);
    ASSERT_NE(h, 0u);
    // Fewer than 88200 samples (one second of stereo) means decoding stopped at the cut instead of
    // padding out to the full length.
    EXPECT_LT(DecodeAll(h).size(), size_t(44100 * 2));
    OrvStreamFree(h);
}

TEST(EngineDecode, HandlesAreCheckedAndFreedOnce) {
    const std::string path = TFixtureFolder::File("free.wav");
    ASSERT_TRUE(MakeSine(path, 440, 0.5));
    const HORVCHANNEL h = OrvStreamCreateFile(false, path.c_str(), 0, 0, ORV_STREAM_DECODE);
    ASSERT_NE(h, 0u);
    EXPECT_TRUE(OrvStreamFree(h));
    // A second free of the same handle fails with ORV_ERROR_HANDLE. MusicFree on a stream handle
    // is refused too.
    EXPECT_FALSE(OrvStreamFree(h));
    EXPECT_EQ(OrvErrorGetCode(), ORV_ERROR_HANDLE);
    EXPECT_FALSE(OrvMusicFree(h));
    int16_t buf[16];
    // The freed handle, zero and an arbitrary value are each run through every call below. Every
    // call must fail and set ORV_ERROR_HANDLE.
    for (HORVCHANNEL bad : {h, 0u, 0xDEADBEEFu}) {
        EXPECT_EQ(OrvChannelGetData(bad, buf, sizeof(buf)), ORV_DATA_ERROR);
        EXPECT_EQ(OrvChannelGetPosition(bad, ORV_POS_BYTE), ORV_POS_ERROR);
        EXPECT_FALSE(OrvChannelPlay(bad, false));
        EXPECT_FALSE(OrvChannelSetAttribute(bad, ORV_ATTRIB_VOLUME, 1));
        EXPECT_EQ(OrvChannelSetFX(bad, ORV_FX_PEAKEQ, 0), 0u);
        EXPECT_EQ(OrvErrorGetCode(), ORV_ERROR_HANDLE);
    }
    EXPECT_FALSE(OrvFXSetParameters(12345, buf));
    EXPECT_EQ(OrvErrorGetCode(), ORV_ERROR_HANDLE);
    // Without a device, playing streams cannot be made; decode channels can.
    EXPECT_EQ(OrvStreamCreateFile(false, path.c_str(), 0, 0, 0), 0u);
    EXPECT_EQ(OrvErrorGetCode(), ORV_ERROR_INIT);
}

TEST(EngineDecode, ModulesGiveNameSamplesAndSound) {
    const std::string path = TFixtureFolder::File("song.mod");
    ASSERT_TRUE(MakeModFile(path, "orvessa tune", "square wave", 16));
    // Not a stream format: the core opener refuses it, the module loader takes it.
    EXPECT_EQ(OrvStreamCreateFile(false, path.c_str(), 0, 0, ORV_STREAM_DECODE), 0u);
    const HORVCHANNEL h = OrvMusicLoad(
        false, path.c_str(), 0, 0,
        ORV_MUSIC_DECODE | ORV_MUSIC_PRESCAN | ORV_MUSIC_STOPBACK | ORV_MUSIC_RAMP, 48000);
    ASSERT_NE(h, 0u) << OrvErrorGetCode();
    TOrvChannelInfo info{};
    OrvChannelGetInfo(h, &info);
    EXPECT_EQ(info.freq, 48000u);
    EXPECT_EQ(info.ctype, ORV_CTYPE_MUSIC);
    EXPECT_STREQ(OrvChannelGetTags(h, ORV_TAG_MUSIC_NAME), "orvessa tune");
    EXPECT_STREQ(OrvChannelGetTags(h, ORV_TAG_MUSIC_SAMPLE + 0), "square wave");
    // A sample index far past the module's samples returns nullptr rather than an empty string.
    EXPECT_EQ(OrvChannelGetTags(h, ORV_TAG_MUSIC_SAMPLE + 200), nullptr);
    // 16 rows at speed 6 and 125 BPM: 16 * 6 * 20 ms.
    const double seconds = OrvChannelBytes2Seconds(h, OrvChannelGetLength(h, ORV_POS_BYTE));
    // At 125 BPM one tick lasts 2.5 / 125 = 0.02 s, and the tolerance is 0.05 s.
    EXPECT_NEAR(seconds, 1.92, 0.05);
    const std::vector<int16_t> pcm = DecodeAll(h);
    // Samples ÷ 2 channels ÷ 48000 Hz must match the prescanned length within 10 ms.
    EXPECT_NEAR(double(pcm.size()) / 2 / 48000, seconds, 0.01);
    int peak = 0;
    for (int16_t s : pcm)
        peak = std::max(peak, std::abs(int(s)));
    // A peak above 1000 shows the square-wave sample is actually heard and not rendered as
    // silence.
    EXPECT_GT(peak, 1000);
    OrvMusicFree(h);
}

TEST(EngineDecode, ConfigurationAndDevices) {
    TOrvDeviceInfo d{};
    ASSERT_TRUE(OrvGetDeviceInfo(0, &d));
    EXPECT_STREQ(d.name, "No sound");
    EXPECT_TRUE(d.flags & ORV_DEVICE_ENABLED);
    ASSERT_TRUE(OrvGetDeviceInfo(1, &d));
    EXPECT_TRUE(d.flags & ORV_DEVICE_DEFAULT);
    // An index past the device list fails and sets ORV_ERROR_DEVICE.
    EXPECT_FALSE(OrvGetDeviceInfo(999, &d));
    EXPECT_EQ(OrvErrorGetCode(), ORV_ERROR_DEVICE);
    EXPECT_TRUE(OrvSetConfig(ORV_CONFIG_NET_PLAYLIST, 1));
    EXPECT_EQ(OrvGetConfig(ORV_CONFIG_NET_PLAYLIST), 1u);
    EXPECT_TRUE(OrvSetConfig(ORV_CONFIG_BUFFER, 1));
    EXPECT_EQ(OrvGetConfig(ORV_CONFIG_BUFFER), 10u); // clamped
    // This leaves the buffer setting at 500 instead of the clamped 10.
    OrvSetConfig(ORV_CONFIG_BUFFER, 500);
    // An unknown option number is refused.
    EXPECT_FALSE(OrvSetConfig(0x7777, 1));
    EXPECT_TRUE(OrvSetConfigPtr(ORV_CONFIG_NET_PROXY, "proxy:8080"));
    // Only the top 16 bits of the version word are compared with the generation constant.
    EXPECT_EQ(OrvGetVersion() >> 16, ORV_VERSION_GENERATION);
}

} // namespace

TEST(EngineDecode, FloatAndWideWavsKeepTheirLevel) {
    // Each file holds a 1 kHz sine at a quarter of full scale, in its own sample format; the
    // decoded 16-bit samples must peak at a quarter too (not raised to the file's peak).
    struct Case {
        const char* name;
        const char* encoding;
        const char* bits;
    } cases[] = {
        {"f32.wav", "floating-point", "32"},
        {"f64.wav", "floating-point", "64"},
        {"i24.wav", "signed-integer", "24"},
        {"f32.aiff", "floating-point", "32"},
    };
    for (const Case& c : cases) {
        const std::string path = TFixtureFolder::File(c.name);
        // sox synthesises from a null input (-n) at 44100 Hz in stereo, using the case's encoding
        // and bit depth. It writes 1 s of a 1000 Hz sine scaled by 0.25, and the array ends with
        // nullptr.
        const char* argv[] = {"sox", "-n", "-r", "44100", "-c", "2", "-e", c.encoding, "-b",
                              c.bits, path.c_str(), "synth", "1", "sine", "1000", "vol", "0.25",
                              nullptr};
        ASSERT_EQ(RunProgram(argv, nullptr), 0) << c.name;
        const HORVCHANNEL h = OrvStreamCreateFile(false, path.c_str(), 0, 0, ORV_STREAM_DECODE);
        ASSERT_NE(h, 0u) << c.name << " error " << OrvErrorGetCode();
        // The buffer holds one second of stereo audio: 88200 samples, or 176400 bytes.
        std::vector<int16_t> pcm(44100 * 2);
        const uint32_t got = OrvChannelGetData(h, pcm.data(), uint32_t(pcm.size() * 2));
        // More than 20000 bytes, about 5000 frames or 0.11 s, is enough for many 1 kHz cycles, so
        // the peak is measured.
        ASSERT_GT(got, 20000u) << c.name;
        int peak = 0;
        for (size_t i = 0; i < got / 2; ++i) peak = std::max(peak, std::abs(int(pcm[i])));
        // A quarter of full scale is 0.25 × 32768 = 8192. A tolerance of 120 allows for rounding
        // but not for rescaling to the file's own peak.
        EXPECT_NEAR(peak, 8192, 120) << c.name;
        EXPECT_TRUE(OrvStreamFree(h));
    }
}
