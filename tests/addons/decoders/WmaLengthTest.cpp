// The WMA length is worked out from the superframe headers instead of a full decode at open:
// across versions, rates and channel counts it must equal what FFmpeg's own decode gives, and
// our samples must be FFmpeg's samples to the end (nothing padded, nothing cut).

#include "AddonEngineSuite.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

bool RunShell(const std::string& command) {
    return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0;
}

std::vector<int16_t> ReadPcm(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<int16_t> pcm(bytes.size() / 2);
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
    return pcm;
}

struct TWmaCase {
    const char* codec;
    int rate, chans;
    double seconds;
};

void PrintTo(const TWmaCase& c, std::ostream* os) {
    *os << c.codec << " " << c.rate << " Hz " << c.chans << " ch";
}

class WmaLength : public TAddonEngineSuite, public ::testing::WithParamInterface<TWmaCase> {};

TEST_P(WmaLength, StatedLengthIsFfmpegsDecode) {
    ASSERT_TRUE(WmaAvailable);
    const TWmaCase& c = GetParam();
    const std::string base =
        TFixtureFolder::File(std::string("wma-") + c.codec + "-" + std::to_string(c.rate) + "-" +
                             std::to_string(c.chans));
    char synth[256];
    std::snprintf(synth, sizeof synth,
                  "sox -n -r %d -c %d -b 16 '%s.wav' synth %.3f sine 500 sine 1300", c.rate,
                  c.chans, base.c_str(), c.seconds);
    ASSERT_TRUE(RunShell(synth));
    ASSERT_TRUE(RunShell("ffmpeg -nostdin -y -i '" + base + ".wav' -c:a " + c.codec + " '" + base +
                         ".wma'"));
    ASSERT_TRUE(RunShell("ffmpeg -nostdin -y -i '" + base + ".wma' -f s16le -c:a pcm_s16le '" +
                         base + ".raw'"));
    const std::vector<int16_t> reference = ReadPcm(base + ".raw");
    ASSERT_FALSE(reference.empty());

    const std::string file = base + ".wma";
    const HORVCHANNEL h = Addon.WMA_StreamCreateFile(false, file.c_str(), 0, 0, ORV_STREAM_DECODE);
    ASSERT_NE(h, 0u) << OrvErrorGetCode();
    EXPECT_EQ(OrvChannelGetLength(h, ORV_POS_BYTE), reference.size() * 2);
    const std::vector<int16_t> ours = DecodeAll(h);
    ASSERT_EQ(ours.size(), reference.size());
    // The last frame too: a length one frame too long would end in silence here.
    int worst = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        worst = std::max(worst, std::abs(int(ours[i]) - int(reference[i])));
    EXPECT_LE(worst, 1);

    // Seeks land on the very sample asked for, near the start, on and off frame edges, and in
    // the last frame (a jump lands on whole container packets; the timestamps place it).
    const uint64_t frames = ours.size() / uint64_t(c.chans);
    for (uint64_t target : {frames / 2 + 7, uint64_t(0), uint64_t(100), uint64_t(2048),
                            uint64_t(5000), uint64_t(20000), frames - 700, frames - 1}) {
        if (target >= frames) continue;
        SCOPED_TRACE(target);
        ASSERT_TRUE(OrvChannelSetPosition(h, target * uint64_t(c.chans) * 2, ORV_POS_BYTE));
        std::vector<int16_t> got(std::min<uint64_t>(4096, frames - target) * uint64_t(c.chans));
        ASSERT_EQ(OrvChannelGetData(h, got.data(), uint32_t(got.size() * 2)), got.size() * 2);
        int off = 0;
        for (size_t i = 0; i < got.size(); ++i)
            off = std::max(off, std::abs(int(got[i]) - int(ours[target * uint64_t(c.chans) + i])));
        // Low-rate stereo streams code some bands as noise, and the decoder's noise generator
        // does not restart on a jump: a few counts of difference there. Landing one sample
        // off would differ by thousands on these full-scale tones.
        EXPECT_LE(off, 200);
    }
    OrvStreamFree(h);
}

INSTANTIATE_TEST_SUITE_P(
    Variants, WmaLength,
    ::testing::Values(TWmaCase{"wmav1", 22050, 1, 1.234}, TWmaCase{"wmav1", 32000, 2, 0.7},
                      TWmaCase{"wmav1", 44100, 2, 2.5}, TWmaCase{"wmav2", 8000, 1, 1.1},
                      TWmaCase{"wmav2", 16000, 2, 0.3}, TWmaCase{"wmav2", 44100, 2, 3.01},
                      TWmaCase{"wmav2", 48000, 1, 1.9}),
    [](const auto& info) {
        return std::string(info.param.codec) + "_" + std::to_string(info.param.rate) + "_" +
               std::to_string(info.param.chans);
    });

} // namespace
