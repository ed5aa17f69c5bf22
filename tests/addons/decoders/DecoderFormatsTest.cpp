// Every decoder add-on on a file its format's encoder made from a two-part sine (1 kHz for
// 2 s, then 3 kHz for 1 s): the stated length is what decodes, the signal is recognisable,
// a seek lands on the byte asked for, and broken or mislabelled input is refused with an
// error code instead of a crash.

#include "AddonEngineSuite.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs args as a program without a shell: the child sends its stdout to /dev/null, so stderr still
// shows, and exits 127 if execvp fails. The parent returns true only for a normal exit with status
// 0. A failed fork gives false.
bool RunProgram(const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (FILE* f = std::freopen("/dev/null", "w", stdout)) (void)f;
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// The output path must stay the last element, because the ALAC encoder in Formats() inserts its
// container options just before it.
std::vector<std::string> Ffmpeg(const std::string& codec, const std::string& in,
                                const std::string& out) {
    return {"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-i", in, "-c:a", codec, out};
}

// One row per decoder add-on. The add-on's opener and availability flag are held by pointer, so
// their values are read when a test dereferences them, not when the table is built.
struct TFormat {
    const char* ext;
    const char* module;
    TOrvStreamCreateFileProc* opener;
    const bool* available;
    std::vector<std::string> (*encode)(const std::string& in, const std::string& out);
    bool lossless;
    // Allowed difference in frames between stated and expected length. Zero demands exactly 3 s of
    // frames, for example 132300 at 44100 Hz.
    int64_t lengthSlack; // frames the codec may add or drop against the source
    // Expected output rate. Opus is the only 48000 row, and the tests derive every byte position
    // from this value.
    uint32_t rate;
};

// gtest calls this to name a parameter in failure output, so a failing case shows only its
// extension.
void PrintTo(const TFormat& f, std::ostream* os) {
    *os << f.ext;
}

// The static local is built on the first call and shared by INSTANTIATE_TEST_SUITE_P and every
// test after it.
const std::vector<TFormat>& Formats() {
    static const std::vector<TFormat> formats = {
        {"wma", "orv_wma.so", &Addon.WMA_StreamCreateFile, &WmaAvailable,
         [](auto& i, auto& o) { return Ffmpeg("wmav2", i, o); }, false, 4096, 44100},
        {"m4a", "orv_aac.so", &Addon.AAC_StreamCreateFile, &AacAvailable,
         [](auto& i, auto& o) { return Ffmpeg("aac", i, o); }, false, 2048, 44100},
        {"aac", "orv_aac.so", &Addon.AAC_StreamCreateFile, &AacAvailable,
         [](auto& i, auto& o) { return Ffmpeg("aac", i, o); }, false, 4096, 44100},
        {"alac", "orv_alac.so", &Addon.ALAC_StreamCreateFile, &AlacAvailable,
         [](auto& i, auto& o) {
             auto a = Ffmpeg("alac", i, o);
             // Inserting before end() - 1 places "-f ipod" just ahead of the output path, where
             // ffmpeg expects output options.
             a.insert(a.end() - 1, {"-f", "ipod"}); // an .m4a under the .alac name
             return a;
         },
         true, 0, 44100},
        {"ac3", "orv_ac3.so", &Addon.AC3_StreamCreateFile, &Ac3Available,
         [](auto& i, auto& o) { return Ffmpeg("ac3", i, o); }, false, 3072, 44100},
        {"tta", "orv_tta.so", &Addon.TTA_StreamCreateFile, &TtaAvailable,
         [](auto& i, auto& o) { return Ffmpeg("tta", i, o); }, true, 0, 44100},
        {"adx", "orv_adx.so", &Addon.ADX_StreamCreateFile, &AdxAvailable,
         [](auto& i, auto& o) { return Ffmpeg("adpcm_adx", i, o); }, false, 32, 44100},
        {"mpc", "orv_mpc.so", &Addon.MPC_StreamCreateFile, &MpcAvailable,
         [](auto& i, auto& o) {
             return std::vector<std::string>{"mpcenc", "--silent", i, o};
         },
         false, 0, 44100},
        {"wv", "orv_wv.so", &Addon.WV_StreamCreateFile, &WvAvailable,
         [](auto& i, auto& o) {
             return std::vector<std::string>{"wavpack", "-q", "-y", i, "-o", o};
         },
         true, 0, 44100},
        {"spx", "orv_spx.so", &Addon.SPX_StreamCreateFile, &SpxAvailable,
         [](auto& i, auto& o) {
             return std::vector<std::string>{"speexenc", "--quiet", i, o};
         },
         false, 0, 44100},
        {"opus", "orv_opus.so", &Addon.OPUS_StreamCreateFile, &OpusAvailable,
         [](auto& i, auto& o) {
             return std::vector<std::string>{"opusenc", "--quiet", i, o};
         },
         false, 0, 48000},
    };
    return formats;
}

class DecoderAddons : public TAddonEngineSuite, public ::testing::WithParamInterface<TFormat> {
protected:
    // Runs once before every format's tests, so all encoders start from the same two-part WAV.
    static void SetUpTestSuite() {
        TAddonEngineSuite::SetUpTestSuite();
        ASSERT_TRUE(MakeTwoPart(Source(), 1000, 2, 3000, 1));
    }
    static std::string Source() { return TFixtureFolder::File("two-part.wav"); }
    // The encoded file, made once per format.
    static std::string Encoded(const TFormat& f) {
        const std::string out = TFixtureFolder::File(std::string("two-part.") + f.ext);
        if (access(out.c_str(), F_OK) != 0 && !RunProgram(f.encode(Source(), out))) return {};
        return out;
    }
};

// Seeks to a time by byte position: frames times 4 bytes for 16-bit stereo. At 44100 Hz, 0.5 s is
// 22050 frames, which is 88200 bytes. FFT2048 fills 1024 floats. A failed read returns -1, which
// can never be within 1 bin of BinOf and so fails the check.
int PeakAt(HORVCHANNEL h, double seconds, uint32_t rate) {
    EXPECT_TRUE(OrvChannelSetPosition(h, uint64_t(seconds * rate) * 4, ORV_POS_BYTE));
    float fft[1024];
    if (OrvChannelGetData(h, fft, ORV_DATA_FFT2048 | ORV_DATA_FFT_REMOVEDC) == ORV_DATA_ERROR)
        return -1;
    return PeakBin(fft);
}

TEST_P(DecoderAddons, DecodesStatedLengthSignalAndSeeks) {
    const TFormat& f = GetParam();
    ASSERT_TRUE(*f.available) << f.module;
    const std::string file = Encoded(f);
    ASSERT_FALSE(file.empty()) << "encoder failed for " << f.ext;

    // The player's decoder order hands the file to this module.
    QString used;
    const HORVCHANNEL h = OpenDecodeChannel(QString::fromStdString(file), 0, &used);
    ASSERT_NE(h, 0u) << OrvErrorGetCode();
    EXPECT_EQ(used.toStdString(), f.module);
    TOrvChannelInfo info{};
    ASSERT_TRUE(OrvChannelGetInfo(h, &info));
    EXPECT_EQ(info.freq, f.rate);
    EXPECT_EQ(info.chans, 2u);
    EXPECT_EQ(info.ctype, uint32_t(ORV_CTYPE_STREAM_PLUGIN));

    // Exact length: what is stated is what decodes, close to the source's 3 s.
    const uint64_t len = OrvChannelGetLength(h, ORV_POS_BYTE);
    ASSERT_NE(len, ORV_POS_ERROR);
    // len / 4 turns bytes into stereo 16-bit frames, and the expected count is 3 s of frames at
    // the row's rate.
    const int64_t frames = int64_t(len / 4), expected = int64_t(3 * f.rate);
    EXPECT_LE(std::llabs(frames - expected), f.lengthSlack) << frames;
    const std::vector<int16_t> all = DecodeAll(h);
    // The length is counted in int16 samples, so times 2 gives bytes, which must equal the stated
    // length exactly.
    EXPECT_EQ(all.size() * 2, len);

    // The signal: 1 kHz in the first part, 3 kHz after a seek into the second, and the
    // position is where the seek went.
    EXPECT_NEAR(PeakAt(h, 0.5, f.rate), BinOf(1000, f.rate), 1);
    EXPECT_NEAR(PeakAt(h, 2.5, f.rate), BinOf(3000, f.rate), 1);
    // At 44100 Hz the target is 55125 frames, which is 220500 bytes. It is a whole frame, so
    // GetPosition can return it unchanged.
    const uint64_t target = uint64_t(1.25 * f.rate) * 4;
    ASSERT_TRUE(OrvChannelSetPosition(h, target, ORV_POS_BYTE));
    EXPECT_EQ(OrvChannelGetPosition(h, ORV_POS_BYTE), target);
    // 4096 samples are 2048 stereo frames, or 8192 bytes, requested in one call.
    std::vector<int16_t> after(4096);
    ASSERT_EQ(OrvChannelGetData(h, after.data(), uint32_t(after.size() * 2)), after.size() * 2);
    // A byte offset divided by 2 gives the int16 index into the linear decode. For example, 220500
    // bytes is sample 110250.
    const auto* linear = all.data() + target / 2;
    if (f.lossless) {
        EXPECT_TRUE(std::equal(after.begin(), after.end(), linear)) << "seek is not sample exact";
    } else {
        // Lossy codecs after a seek: close to the linear decode at the same place.
        double diff = 0, energy = 0;
        for (size_t i = 0; i < after.size(); ++i) {
            diff += std::pow(double(after[i]) - linear[i], 2);
            energy += std::pow(double(linear[i]), 2);
        }
        // The squared error must stay under 5% of the signal energy in the same window. A seek
        // that lands elsewhere fails this on these tones.
        EXPECT_LT(diff, energy * 0.05) << "seek landed elsewhere";
    }
    // At the end, and past it.
    EXPECT_TRUE(OrvChannelSetPosition(h, len, ORV_POS_BYTE));
    EXPECT_EQ(OrvChannelGetData(h, after.data(), 64), ORV_DATA_ERROR);
    EXPECT_FALSE(OrvChannelSetPosition(h, len + 4000, ORV_POS_BYTE));
    OrvStreamFree(h);

    // The same bytes from memory (inside a larger block) give the same length.
    std::vector<uint8_t> bytes = ReadBytes(file);
    // 100 bytes of 0xAA come before the file and 100 after it, so the opener only finds the file
    // if it honours the offset and length it is given.
    std::vector<uint8_t> block(bytes.size() + 200, 0xAA);
    std::copy(bytes.begin(), bytes.end(), block.begin() + 100);
    const HORVCHANNEL m = (*f.opener)(true, block.data(), 100, bytes.size(), ORV_STREAM_DECODE);
    ASSERT_NE(m, 0u) << OrvErrorGetCode();
    EXPECT_EQ(OrvChannelGetLength(m, ORV_POS_BYTE), len);
    // Zeroing the caller's block before decoding means the full-length decode on the next line
    // cannot depend on the block's contents after open.
    block.assign(block.size(), 0); // the channel keeps its own copy
    EXPECT_EQ(DecodeAll(m).size() * 2, len);
    OrvStreamFree(m);

    // Float output is refused; the format stays 16-bit.
    EXPECT_EQ((*f.opener)(false, file.c_str(), 0, 0, ORV_STREAM_DECODE | ORV_SAMPLE_FLOAT), 0u);
    EXPECT_EQ(OrvErrorGetCode(), ORV_ERROR_FORMAT);
}

TEST_P(DecoderAddons, TruncatedAndDamagedFilesNeverCrash) {
    const TFormat& f = GetParam();
    const std::string file = Encoded(f);
    ASSERT_FALSE(file.empty());
    const std::vector<uint8_t> bytes = ReadBytes(file);
    // Cut in the header, cut in the middle, and every 97th byte flipped.
    std::vector<std::vector<uint8_t>> cases = {
        {bytes.begin(), bytes.begin() + 20},
        {bytes.begin(), bytes.begin() + ptrdiff_t(bytes.size() / 2)},
        bytes,
    };
    // Flips bytes 64, 161, 258 and so on. The first 64 bytes stay intact, so damage falls after
    // them.
    for (size_t i = 64; i < cases[2].size(); i += 97)
        cases[2][i] ^= 0x5A;
    for (size_t c = 0; c < cases.size(); ++c) {
        const HORVCHANNEL h =
            (*f.opener)(true, cases[c].data(), 0, cases[c].size(), ORV_STREAM_DECODE);
        // A refusal is acceptable only if it comes with a nonzero error code.
        if (!h) {
            EXPECT_NE(OrvErrorGetCode(), 0) << f.ext << " case " << c;
            continue;
        }
        const uint64_t len = OrvChannelGetLength(h, ORV_POS_BYTE);
        const size_t got = DecodeAll(h).size() * 2;
        // The decoded amount is only compared when a length was stated, and it may fall short of
        // that length but never exceed it.
        if (len != ORV_POS_ERROR) {
            EXPECT_LE(got, len) << f.ext << " case " << c;
        }
        // The seek's result is ignored. With no stated length the test seeks to 0, and the decode
        // after it only has to return without crashing.
        OrvChannelSetPosition(h, len == ORV_POS_ERROR ? 0 : len / 2, ORV_POS_BYTE);
        DecodeAll(h);
        OrvStreamFree(h);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, DecoderAddons, ::testing::ValuesIn(Formats()),
                         [](const auto& info) { return std::string(info.param.ext); });

// A plain fixture for the non-parameterised tests, which open each module's functions directly.
class DecoderRefusals : public TAddonEngineSuite {};

// A file of another format under the module's extension, junk, and a missing file: 0 with
// the error that says why, from every module (APE's own files are in ApeDecoderTest, made by
// the test writer since Debian has no APE encoder).
TEST_F(DecoderRefusals, MislabelledJunkAndMissingFilesGiveErrors) {
    const std::string wav = TFixtureFolder::File("refuse.wav"),
                      mp3 = TFixtureFolder::File("refuse.mp3");
    ASSERT_TRUE(MakeSine(wav, 440, 0.5));
    ASSERT_TRUE(MakeSine(mp3, 440, 0.5));
    std::vector<uint8_t> junk(5000);
    for (size_t i = 0; i < junk.size(); ++i)
        junk[i] = uint8_t(i * 7919 >> 3);
    std::vector<uint8_t> fakeApe = {'M', 'A', 'C', ' ', 0x96, 0x0f, 0, 0};
    fakeApe.resize(600, 0x11);
    // Lists eleven openers, including APE, which has no row in Formats().
    const struct {
        const char* name;
        TOrvStreamCreateFileProc fn;
    } openers[] = {
        {"wma", Addon.WMA_StreamCreateFile},   {"ape", Addon.APE_StreamCreateFile},
        {"aac", Addon.AAC_StreamCreateFile},   {"alac", Addon.ALAC_StreamCreateFile},
        {"ac3", Addon.AC3_StreamCreateFile},   {"tta", Addon.TTA_StreamCreateFile},
        {"adx", Addon.ADX_StreamCreateFile},   {"mpc", Addon.MPC_StreamCreateFile},
        {"wv", Addon.WV_StreamCreateFile},     {"spx", Addon.SPX_StreamCreateFile},
        {"opus", Addon.OPUS_StreamCreateFile},
    };
    for (const auto& o : openers) {
        // ASSERT ends the whole test at the first module whose function is missing.
        ASSERT_NE(o.fn, nullptr) << o.name;
        for (const std::string& other : {wav, mp3}) {
            // One file per module, written with the WAV's bytes and then overwritten with the
            // MP3's.
            const std::string renamed = TFixtureFolder::File(std::string("mislabelled.") + o.name);
            WriteBytes(renamed, ReadBytes(other));
            EXPECT_EQ(o.fn(false, renamed.c_str(), 0, 0, ORV_STREAM_DECODE), 0u) << o.name;
            EXPECT_EQ(OrvErrorGetCode(), ORV_ERROR_FILEFORM) << o.name << " " << other;
        }
        EXPECT_EQ(o.fn(true, junk.data(), 0, junk.size(), ORV_STREAM_DECODE), 0u) << o.name;
        EXPECT_EQ(OrvErrorGetCode(), ORV_ERROR_FILEFORM) << o.name;
        EXPECT_EQ(o.fn(true, fakeApe.data(), 0, fakeApe.size(), ORV_STREAM_DECODE), 0u) << o.name;
        EXPECT_NE(OrvErrorGetCode(), 0) << o.name;
        const std::string missing = TFixtureFolder::File("missing.") + o.name;
        EXPECT_EQ(o.fn(false, missing.c_str(), 0, 0, ORV_STREAM_DECODE), 0u);
        EXPECT_EQ(OrvErrorGetCode(), ORV_ERROR_FILEOPEN) << o.name;
        // A null memory pointer with length 0 must be reported as ORV_ERROR_ILLPARAM.
        EXPECT_EQ(o.fn(true, nullptr, 0, 0, ORV_STREAM_DECODE), 0u);
        EXPECT_EQ(OrvErrorGetCode(), ORV_ERROR_ILLPARAM) << o.name;
    }
}

// ADX's other two openers: a file:// URL, and the file's bytes through caller procedures.
struct TByteReader {
    std::vector<uint8_t> bytes;
    uint64_t pos = 0;
};

TEST_F(DecoderRefusals, AdxOpensFromUrlAndFromCallerProcedures) {
    // expected is the decode through the plain file opener. The URL and caller-procedure paths
    // must match it sample for sample.
    ASSERT_TRUE(AdxAvailable);
    const std::string wav = TFixtureFolder::File("adx-src.wav"),
                      adx = TFixtureFolder::File("u.adx");
    ASSERT_TRUE(MakeSine(wav, 1000, 1.0));
    ASSERT_TRUE(RunProgram(Ffmpeg("adpcm_adx", wav, adx)));
    const HORVCHANNEL file =
        Addon.ADX_StreamCreateFile(false, adx.c_str(), 0, 0, ORV_STREAM_DECODE);
    ASSERT_NE(file, 0u);
    const std::vector<int16_t> expected = DecodeAll(file);
    OrvStreamFree(file);

    const HORVCHANNEL url =
        Addon.ADX_StreamCreateURL(("file://" + adx).c_str(), 0, ORV_STREAM_DECODE);
    ASSERT_NE(url, 0u) << OrvErrorGetCode();
    EXPECT_EQ(DecodeAll(url), expected);
    OrvStreamFree(url);
    // An unsupported URL scheme must fail with some nonzero error.
    EXPECT_EQ(Addon.ADX_StreamCreateURL("gopher://127.0.0.1/x.adx", 0, ORV_STREAM_DECODE), 0u);
    EXPECT_NE(OrvErrorGetCode(), 0);

    TByteReader reader{ReadBytes(adx)};
    TOrvStreamProcs procs{};
    procs.read = [](void* u, int16_t* buf, int64_t n) -> int64_t {
        auto* r = static_cast<TByteReader*>(u);
        // n is taken as a byte count and clamped to what remains, so a read at the end returns 0.
        // The seek procedure keeps pos at most the size, so the subtraction cannot wrap.
        const uint64_t take = std::min<uint64_t>(uint64_t(n), r->bytes.size() - r->pos);
        std::memcpy(buf, r->bytes.data() + r->pos, take);
        r->pos += take;
        return int64_t(take);
    };
    procs.seek = [](void* u, uint64_t to) {
        auto* r = static_cast<TByteReader*>(u);
        // Seeking exactly to the size is allowed, because it is the end position. Anything beyond
        // it is refused.
        if (to > r->bytes.size()) return false;
        r->pos = to;
        return true;
    };
    procs.length = [](void* u) -> uint64_t { return static_cast<TByteReader*>(u)->bytes.size(); };
    const HORVCHANNEL user = Addon.ADX_StreamCreateFileUser(&procs, &reader, ORV_STREAM_DECODE);
    ASSERT_NE(user, 0u) << OrvErrorGetCode();
    EXPECT_EQ(DecodeAll(user), expected);
    OrvStreamFree(user);
    // Null procedures must be refused with ORV_ERROR_ILLPARAM.
    EXPECT_EQ(Addon.ADX_StreamCreateFileUser(nullptr, nullptr, ORV_STREAM_DECODE), 0u);
    EXPECT_EQ(OrvErrorGetCode(), ORV_ERROR_ILLPARAM);
}

} // namespace
