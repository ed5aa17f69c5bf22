// Monkey's Audio through orv_ape.so, on files written in the test (ApeWriter.h: Debian has no
// APE encoder), in the old bit-coded version 3.86 and the current range-coded 3.99. APE is
// lossless, so every check compares with the very samples that went in: the writer against
// ffmpeg first, then the add-on's length, samples, signal and seeks, and files that are cut,
// damaged or lie in their header.

#include "AddonEngineSuite.h"
#include "ApeWriter.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

using ape_writer::TVersion;

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

void SetLe(std::vector<uint8_t>& b, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Where the header fields are in each version.
struct TFields {
    size_t level, flags, chans, rate, frames, lastBlocks, wavHeader, bits;
};

TFields FieldsOf(TVersion v) {
    if (v == TVersion::Old3860) return {6, 8, 10, 12, 24, 28, 16, 8};
    return {52, 54, 70, 72, 64, 60, 20, 68};
}

// Where frame `i` starts, from the file's seek table.
uint32_t FrameOffset(const std::vector<uint8_t>& ape, uint32_t i) {
    const auto version = TVersion(ape[4] | ape[5] << 8);
    return Le32(ape, ape_writer::HeaderBytes(version) + 4 * i);
}

int16_t Clip(double v) {
    return int16_t(std::lround(std::clamp(v, -32768.0, 32767.0)));
}

// 1 kHz for 2 s then 3 kHz for 1 s. The right channel differs from the left (level, phase
// and a little noise) so the stereo side channel is not empty.
std::vector<int16_t> TwoPart(uint32_t rate, int chans) {
    std::vector<int16_t> pcm;
    uint32_t seed = 12345;
    for (uint32_t i = 0; i < 3 * rate; ++i) {
        const double f = i < 2 * rate ? 1000 : 3000, t = 2 * M_PI * f * i / rate;
        seed = seed * 1664525u + 1013904223u;
        pcm.push_back(Clip(16384 * std::sin(t)));
        if (chans == 2) pcm.push_back(Clip(9830 * std::sin(t + 1) + int32_t(seed >> 25) - 64));
    }
    return pcm;
}

struct TSignal {
    const char* name;
    int chans;
    uint32_t rate;
    uint32_t frames;
    int16_t (*sample)(uint32_t i, int ch, uint32_t& seed);
};

constexpr uint32_t kFrame = ape_writer::kOldBlocksPerFrame;

// The writer alone, against ffmpeg's decoder: what goes in comes back bit for bit, with the
// stated rate, channels and length, and (3.99) frame CRCs that ffmpeg checks. Lengths around
// the frame sizes, full-scale extremes (the widest side channel), noise (the coder's
// parameter swinging both ways, large codes) and silence.
TEST(ApeWriter, FfmpegDecodesExactlyWhatWasWritten) {
    const TSignal cases[] = {
        {"one sample", 2, 44100, 1, [](uint32_t, int, uint32_t&) { return int16_t(-5); }},
        {"three samples (predictor warm-up only)", 1, 44100, 3,
         [](uint32_t i, int, uint32_t&) { return int16_t(1000 * i - 7); }},
        {"exactly one frame", 2, 44100, kFrame,
         [](uint32_t i, int ch, uint32_t&) { return Clip(12000 * std::sin(i * 0.05 + ch)); }},
        {"one frame and one sample", 1, 48000, kFrame + 1,
         [](uint32_t i, int, uint32_t&) { return Clip(12000 * std::sin(i * 0.11)); }},
        {"full-scale square, opposite channels", 2, 44100, 3 * kFrame / 2,
         [](uint32_t i, int ch, uint32_t&) {
             return int16_t((i / 37 + uint32_t(ch)) % 2 ? 32767 : -32768);
         }},
        {"white noise", 2, 8000, 2 * kFrame + 100,
         [](uint32_t, int, uint32_t& seed) {
             seed = seed * 1664525u + 1013904223u;
             return int16_t(seed >> 16);
         }},
        {"silence then a full-scale step", 1, 96000, kFrame + 500,
         [](uint32_t i, int, uint32_t&) { return int16_t(i < kFrame - 3 ? 0 : -32768); }},
    };
    const struct {
        TVersion version;
        uint32_t blocksPerFrame;
    } versions[] = {{TVersion::Old3860, 0},
                    {TVersion::Current3990, 0},
                    {TVersion::Current3990, 4608},
                    {TVersion::Current3990, 1000}};
    const std::string ape = TFixtureFolder::File("writer.ape"),
                      raw = TFixtureFolder::File("writer.raw");
    for (const auto& v : versions)
        for (const TSignal& s : cases) {
            SCOPED_TRACE(std::string(s.name) + ", version " + std::to_string(int(v.version)) +
                         ", frames of " + std::to_string(v.blocksPerFrame));
            std::vector<int16_t> pcm;
            uint32_t seed = 1;
            for (uint32_t i = 0; i < s.frames; ++i)
                for (int ch = 0; ch < s.chans; ++ch)
                    pcm.push_back(s.sample(i, ch, seed));
            ASSERT_TRUE(
                ape_writer::WriteFile(ape, pcm, s.chans, s.rate, v.version, v.blocksPerFrame));
            // A CRC mismatch is an error here, not only a warning.
            const char* decode[] = {"ffmpeg",      "-nostdin",         "-y",   "-v",        "error",
                                    "-err_detect", "crccheck+explode", "-i",   ape.c_str(), "-f",
                                    "s16le",       raw.c_str(),        nullptr};
            std::string log;
            ASSERT_EQ(RunProgram(decode, &log), 0) << log;
            EXPECT_EQ(log, "");
            const std::vector<uint8_t> back = ReadBytes(raw);
            ASSERT_EQ(back.size(), pcm.size() * 2);
            EXPECT_EQ(std::memcmp(back.data(), pcm.data(), back.size()), 0);
            const char* probe[] = {"ffprobe",
                                   "-v",
                                   "error",
                                   "-show_entries",
                                   "stream=sample_rate,channels,duration_ts",
                                   "-of",
                                   "csv=p=0",
                                   ape.c_str(),
                                   nullptr};
            ASSERT_EQ(RunProgram(probe, &log), 0);
            EXPECT_EQ(log, std::to_string(s.rate) + "," + std::to_string(s.chans) + "," +
                               std::to_string(s.frames) + "\n");
        }
    // What the writer cannot represent gives nothing rather than a broken file.
    EXPECT_TRUE(ape_writer::Encode({}, 2, 44100).empty());
    EXPECT_TRUE(ape_writer::Encode({1, 2, 3}, 2, 44100).empty());
    EXPECT_TRUE(ape_writer::Encode({1, 2, 3}, 3, 44100).empty());
    EXPECT_TRUE(ape_writer::Encode({1, 2}, 2, 44100, TVersion::Old3860, 4608).empty());
}

struct TLayout {
    const char* name;
    TVersion version;
    int chans;
    uint32_t rate;
    uint32_t blocksPerFrame; // 0: the version's usual size
};

void PrintTo(const TLayout& l, std::ostream* os) {
    *os << l.name;
}

uint32_t FrameBlocksOf(const TLayout& l) {
    if (l.blocksPerFrame) return l.blocksPerFrame;
    return l.version == TVersion::Old3860 ? ape_writer::kOldBlocksPerFrame
                                          : ape_writer::kBlocksPerFrame;
}

// The engine with the add-ons loaded, once per suite.
class ApeEngine : public TAddonEngineSuite {};

// A two-part fixture of each layout.
class ApeAddon : public ApeEngine, public ::testing::WithParamInterface<TLayout> {
protected:
    void SetUp() override {
        ASSERT_TRUE(ApeAvailable);
        const TLayout& l = GetParam();
        fPcm = TwoPart(l.rate, l.chans);
        fFile = TFixtureFolder::File(std::string("two-part-") + l.name + ".ape");
        ASSERT_TRUE(
            ape_writer::WriteFile(fFile, fPcm, l.chans, l.rate, l.version, l.blocksPerFrame));
    }
    uint32_t BlockBytes() const { return uint32_t(GetParam().chans) * 2; }
    uint64_t FrameBlocks() const { return FrameBlocksOf(GetParam()); }
    uint64_t Frames() const { return fPcm.size() / size_t(GetParam().chans); }
    std::vector<int16_t> fPcm;
    std::string fFile;
};

int PeakAt(HORVCHANNEL h, double seconds, uint32_t rate, uint32_t blockBytes) {
    EXPECT_TRUE(OrvChannelSetPosition(h, uint64_t(seconds * rate) * blockBytes, ORV_POS_BYTE));
    float fft[1024];
    if (OrvChannelGetData(h, fft, ORV_DATA_FFT2048 | ORV_DATA_FFT_REMOVEDC) == ORV_DATA_ERROR)
        return -1;
    return PeakBin(fft);
}

TEST_P(ApeAddon, DecodesTheExactSamplesAtTheStatedLength) {
    const TLayout& l = GetParam();
    QString used;
    const HORVCHANNEL h = OpenDecodeChannel(QString::fromStdString(fFile), 0, &used);
    ASSERT_NE(h, 0u) << OrvErrorGetCode();
    EXPECT_EQ(used.toStdString(), "orv_ape.so");
    TOrvChannelInfo info{};
    ASSERT_TRUE(OrvChannelGetInfo(h, &info));
    EXPECT_EQ(info.freq, l.rate);
    EXPECT_EQ(info.chans, uint32_t(l.chans));
    EXPECT_EQ(info.ctype, uint32_t(ORV_CTYPE_STREAM_PLUGIN));
    EXPECT_EQ(OrvChannelGetLength(h, ORV_POS_BYTE), fPcm.size() * 2);
    EXPECT_TRUE(DecodeAll(h) == fPcm) << "not a lossless decode";
    EXPECT_EQ(OrvErrorGetCode(), ORV_ERROR_ENDED);

    EXPECT_NEAR(PeakAt(h, 0.5, l.rate, BlockBytes()), BinOf(1000, l.rate), 1);
    EXPECT_NEAR(PeakAt(h, 2.5, l.rate, BlockBytes()), BinOf(3000, l.rate), 1);
    OrvStreamFree(h);

    // Float output is refused; the channel stays 16-bit.
    EXPECT_EQ(Addon.APE_StreamCreateFile(false, fFile.c_str(), 0, 0,
                                         ORV_STREAM_DECODE | ORV_SAMPLE_FLOAT),
              0u);
    EXPECT_EQ(OrvErrorGetCode(), ORV_ERROR_FORMAT);
}

// Every seek gives, from the byte asked for, the samples a straight decode gives there:
// inside a frame, on both sides of frame boundaries and of the 4608-block pieces ffmpeg
// decodes 3.99 frames in, backwards, in the short last frame, on the last sample, at the end
// and past it.
TEST_P(ApeAddon, SeeksLandOnTheExactSample) {
    const HORVCHANNEL h = Addon.APE_StreamCreateFile(false, fFile.c_str(), 0, 0, ORV_STREAM_DECODE);
    ASSERT_NE(h, 0u) << OrvErrorGetCode();
    const uint64_t frames = Frames(), f = FrameBlocks(), lastFrameStart = (frames - 1) / f * f;
    const uint64_t targets[] = {
        f + 1, f,    f - 1,          5 * f / 4,  0,          3 * f - 1, 4609,
        4608,  4607, lastFrameStart, frames / 2, frames - 1, 1,         lastFrameStart - 1};
    std::vector<int16_t> got(4096);
    for (uint64_t t : targets) {
        if (t >= frames) continue; // a frame size larger than the file
        SCOPED_TRACE("frame " + std::to_string(t));
        ASSERT_TRUE(OrvChannelSetPosition(h, t * BlockBytes(), ORV_POS_BYTE));
        EXPECT_EQ(OrvChannelGetPosition(h, ORV_POS_BYTE), t * BlockBytes());
        const size_t want = std::min<size_t>(got.size(), fPcm.size() - t * GetParam().chans);
        ASSERT_EQ(OrvChannelGetData(h, got.data(), uint32_t(got.size() * 2)), want * 2);
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + ptrdiff_t(want),
                               fPcm.begin() + ptrdiff_t(t * GetParam().chans)));
    }
    EXPECT_TRUE(OrvChannelSetPosition(h, frames * BlockBytes(), ORV_POS_BYTE));
    EXPECT_EQ(OrvChannelGetData(h, got.data(), 64), ORV_DATA_ERROR);
    EXPECT_EQ(OrvErrorGetCode(), ORV_ERROR_ENDED);
    EXPECT_FALSE(OrvChannelSetPosition(h, (frames + 1) * BlockBytes(), ORV_POS_BYTE));
    OrvStreamFree(h);
}

// Real files carry tags: an ID3v2 block before the audio and an APEv2 tag after it. The
// same bytes also open from memory, from inside a larger block the caller then overwrites.
TEST_P(ApeAddon, TaggedFileAndMemoryGiveTheSameSamples) {
    std::vector<uint8_t> bytes = ReadBytes(fFile);
    // ID3v2.4, 20 bytes of padding as the body (sizes are 7 bits a byte).
    std::vector<uint8_t> tagged = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 20};
    tagged.resize(30, 0);
    tagged.insert(tagged.end(), bytes.begin(), bytes.end());
    // APEv2 footer-only tag with one item, Title=Two part.
    std::vector<uint8_t> item(8, 0);
    SetLe(item, 0, 8, 4);
    for (char c : std::string("Title\0Two part", 14))
        item.push_back(uint8_t(c));
    std::vector<uint8_t> footer = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
    footer.resize(32, 0);
    SetLe(footer, 8, 2000, 4);
    SetLe(footer, 12, uint32_t(item.size() + 32), 4);
    SetLe(footer, 16, 1, 4);
    tagged.insert(tagged.end(), item.begin(), item.end());
    tagged.insert(tagged.end(), footer.begin(), footer.end());
    const std::string taggedFile = TFixtureFolder::File(std::string("tagged-") + GetParam().name);
    WriteBytes(taggedFile + ".ape", tagged);

    QString used;
    const HORVCHANNEL t = OpenDecodeChannel(QString::fromStdString(taggedFile + ".ape"), 0, &used);
    ASSERT_NE(t, 0u) << OrvErrorGetCode();
    EXPECT_EQ(used.toStdString(), "orv_ape.so");
    EXPECT_EQ(OrvChannelGetLength(t, ORV_POS_BYTE), fPcm.size() * 2);
    EXPECT_TRUE(DecodeAll(t) == fPcm);
    OrvStreamFree(t);

    for (const std::vector<uint8_t>* file : {&bytes, &tagged}) {
        std::vector<uint8_t> block(file->size() + 200, 0xAA);
        std::copy(file->begin(), file->end(), block.begin() + 100);
        const HORVCHANNEL m =
            Addon.APE_StreamCreateFile(true, block.data(), 100, file->size(), ORV_STREAM_DECODE);
        ASSERT_NE(m, 0u) << OrvErrorGetCode();
        block.assign(block.size(), 0); // the channel keeps its own copy
        EXPECT_EQ(OrvChannelGetLength(m, ORV_POS_BYTE), fPcm.size() * 2);
        EXPECT_TRUE(DecodeAll(m) == fPcm);
        OrvStreamFree(m);
    }
}

// Damaged files, cut files and headers that lie. APE frames are independent, so damage stays
// in the frames it hits: the frames before it (and after it, while the seek table holds)
// decode exactly, nothing decodes past the stated length, and a header that cannot be right
// is refused with ORV_ERROR_FILEFORM.
enum class TExpect { Refused, ExactFirstFrames, OnlyFrame3Differs, NoCrash };

struct TDamage {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> apply;
    TExpect expect;
    uint32_t intactFrames = 0; // ExactFirstFrames: how many must decode exactly
};

// Layouts with enough frames for the damage below.
class ApeDamage : public ApeAddon {};

TEST_P(ApeDamage, StaysInTheFramesItHits) {
    const TVersion version = GetParam().version;
    const size_t table = ape_writer::HeaderBytes(version);
    const TFields at = FieldsOf(version);
    const bool old = version == TVersion::Old3860;
    const TDamage cases[] = {
        {"cut in the header", [](auto& b) { b.resize(20); }, TExpect::Refused},
        {"cut in the seek table", [&](auto& b) { b.resize(table + 4 * 7); }, TExpect::Refused},
        {"no frames", [&](auto& b) { SetLe(b, at.frames, 0, 4); }, TExpect::Refused},
        {"more frames than the seek table", [&](auto& b) { SetLe(b, at.frames, 1000, 4); },
         TExpect::Refused},
        {"frame count of 2^32-1", [&](auto& b) { SetLe(b, at.frames, 0xFFFFFFFF, 4); },
         TExpect::Refused},
        {"no channels", [&](auto& b) { SetLe(b, at.chans, 0, 2); }, TExpect::Refused},
        {"three channels", [&](auto& b) { SetLe(b, at.chans, 3, 2); }, TExpect::Refused},
        {"rate 0", [&](auto& b) { SetLe(b, at.rate, 0, 4); }, TExpect::Refused},
        {"rate 2^32-1", [&](auto& b) { SetLe(b, at.rate, 0xFFFFFFFF, 4); }, TExpect::Refused},
        {"version 3.79", [](auto& b) { SetLe(b, 4, 3790, 2); }, TExpect::Refused},
        {"version 4.00", [](auto& b) { SetLe(b, 4, 4000, 2); }, TExpect::Refused},
        {"level 1500", [&](auto& b) { SetLe(b, at.level, 1500, 2); }, TExpect::Refused},
        {"cut at the start of frame 5", [](auto& b) { b.resize(FrameOffset(b, 5)); },
         TExpect::ExactFirstFrames, 5},
        {"cut inside frame 5", [](auto& b) { b.resize(FrameOffset(b, 5) + 1001); },
         TExpect::ExactFirstFrames, 5},
        {"seek entry of frame 7 past the end",
         [&](auto& b) { SetLe(b, table + 4 * 7, uint32_t(b.size() + 5000), 4); },
         TExpect::ExactFirstFrames, 7},
        {"seek entry of frame 7 pointing back",
         [&](auto& b) { SetLe(b, table + 4 * 7, FrameOffset(b, 5), 4); }, TExpect::ExactFirstFrames,
         6},
        // 3.86 decodes noise there; 3.99 notices the damage and the frame gives nothing.
        // Either way the frames after it stay where they are.
        {"bytes flipped in frame 3",
         [](auto& b) {
             for (uint32_t i = FrameOffset(b, 3) + 40; i < FrameOffset(b, 4); i += 97)
                 b[i] ^= 0x5A;
         },
         TExpect::OnlyFrame3Differs},
        {"last frame of 0 blocks", [&](auto& b) { SetLe(b, at.lastBlocks, 0, 4); },
         TExpect::NoCrash},
        {"last frame of 2^31-1 blocks", [&](auto& b) { SetLe(b, at.lastBlocks, 0x7FFFFFFF, 4); },
         TExpect::NoCrash},
        {"data not of the stated level", [&](auto& b) { SetLe(b, at.level, 3000, 2); },
         TExpect::NoCrash},
        // The old header says 8 or 24 bits in flags, the current one in a field.
        {"8 bits", [&](auto& b) { SetLe(b, at.bits, old ? 1 : 8, 2); }, TExpect::NoCrash},
        {"24 bits", [&](auto& b) { SetLe(b, at.bits, old ? 8 : 24, 2); }, TExpect::NoCrash},
    };
    const std::vector<uint8_t> good = ReadBytes(fFile);
    const size_t chans = size_t(GetParam().chans), frameSamples = FrameBlocks() * chans;
    for (const TDamage& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        c.apply(bytes);
        const HORVCHANNEL h =
            Addon.APE_StreamCreateFile(true, bytes.data(), 0, bytes.size(), ORV_STREAM_DECODE);
        if (c.expect == TExpect::Refused) {
            EXPECT_EQ(h, 0u);
            EXPECT_EQ(OrvErrorGetCode(), ORV_ERROR_FILEFORM);
            if (h) OrvStreamFree(h);
            continue;
        }
        ASSERT_NE(h, 0u) << OrvErrorGetCode();
        const uint64_t len = OrvChannelGetLength(h, ORV_POS_BYTE);
        const std::vector<int16_t> all = DecodeAll(h);
        if (len != ORV_POS_ERROR) {
            EXPECT_LE(all.size() * 2, len);
        }
        const auto same = [&](size_t from, size_t to) {
            return all.size() >= to &&
                   std::equal(all.begin() + ptrdiff_t(from), all.begin() + ptrdiff_t(to),
                              fPcm.begin() + ptrdiff_t(from));
        };
        if (c.expect == TExpect::ExactFirstFrames) {
            EXPECT_TRUE(same(0, c.intactFrames * frameSamples));
        } else if (c.expect == TExpect::OnlyFrame3Differs) {
            EXPECT_EQ(len, fPcm.size() * 2);
            EXPECT_EQ(all.size(), fPcm.size());
            EXPECT_TRUE(same(0, 3 * frameSamples)) << "frames before the damage";
            EXPECT_TRUE(same(4 * frameSamples, fPcm.size())) << "frames after the damage";
            std::vector<int16_t> after(2048);
            const uint64_t target = (4 * FrameBlocks() + 10) * chans * 2;
            ASSERT_TRUE(OrvChannelSetPosition(h, target, ORV_POS_BYTE));
            ASSERT_EQ(OrvChannelGetData(h, after.data(), uint32_t(after.size() * 2)),
                      after.size() * 2);
            EXPECT_TRUE(
                std::equal(after.begin(), after.end(), fPcm.begin() + ptrdiff_t(target / 2)));
        }
        // Seeking about in what is left must not crash either.
        OrvChannelSetPosition(h, len == ORV_POS_ERROR ? 0 : len / 2, ORV_POS_BYTE);
        DecodeAll(h);
        OrvStreamFree(h);
    }
}

// A header whose stored WAV header runs past the end of the file leaves no room for audio:
// ffmpeg refuses such a file ("seektable truncated"); the add-on must not open it as 3 s long
// and then give nothing.
TEST_F(ApeEngine, AudioStartingPastTheEndIsRefused) {
    std::vector<uint8_t> bytes = ape_writer::Encode(TwoPart(44100, 2), 2, 44100, TVersion::Old3860);
    SetLe(bytes, 8, 0, 2);                              // the WAV header is stored...
    SetLe(bytes, 16, uint32_t(bytes.size()) + 1000, 4); // ...and longer than the file
    const HORVCHANNEL h =
        Addon.APE_StreamCreateFile(true, bytes.data(), 0, bytes.size(), ORV_STREAM_DECODE);
    EXPECT_EQ(h, 0u) << "opened with " << OrvChannelGetLength(h, ORV_POS_BYTE) << " bytes stated, "
                     << DecodeAll(h).size() * 2 << " decoded";
    if (h) OrvStreamFree(h);
    EXPECT_EQ(OrvErrorGetCode(), ORV_ERROR_FILEFORM);
}

std::string LayoutName(const ::testing::TestParamInfo<TLayout>& info) {
    return info.param.name;
}

// 3.99 frames: one for the whole file (the usual size), and several, with a size that is
// not a multiple of the 4608-block pieces.
const std::vector<TLayout> kLayouts = {
    {"v386Stereo44k", TVersion::Old3860, 2, 44100, 0},
    {"v386Mono22k", TVersion::Old3860, 1, 22050, 0},
    {"v399Stereo44k", TVersion::Current3990, 2, 44100, 0},
    {"v399Mono48k", TVersion::Current3990, 1, 48000, 10000},
    {"v399Stereo22kFrames", TVersion::Current3990, 2, 22050, 6000},
};

INSTANTIATE_TEST_SUITE_P(Layouts, ApeAddon, ::testing::ValuesIn(kLayouts), LayoutName);

// The damage cases reach frame 7 of the 3 s fixture.
std::vector<TLayout> ManyFrameLayouts() {
    std::vector<TLayout> many;
    for (const TLayout& l : kLayouts) {
        const uint32_t size = FrameBlocksOf(l);
        if ((3 * l.rate + size - 1) / size >= 8) many.push_back(l);
    }
    return many;
}

INSTANTIATE_TEST_SUITE_P(Layouts, ApeDamage, ::testing::ValuesIn(ManyFrameLayouts()), LayoutName);

} // namespace
