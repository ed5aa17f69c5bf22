// Chained Ogg Opus (links of different channel counts, as radio recordings and joined files
// have) takes the other decoding path than a single stream: both must give the whole length.

#include "AddonEngineSuite.h"

#include <cstdlib>
#include <fstream>

namespace {

bool Shell(const std::string& command) {
    return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0;
}

class OpusLinks : public TAddonEngineSuite {};

TEST_F(OpusLinks, ChainedLinksOfDifferentChannelCountsPlayWhole) {
    ASSERT_TRUE(OpusAvailable);
    const std::string dir = TFixtureFolder::Dir();
    ASSERT_TRUE(Shell("cd '" + dir +
                      "' && sox -n -r 48000 -c 1 -b 16 link1.wav synth 1 sine 700 && "
                      "sox -n -r 48000 -c 2 -b 16 link2.wav synth 0.5 sine 1500 && "
                      "opusenc --quiet link1.wav link1.opus && opusenc --quiet link2.wav "
                      "link2.opus && cat link1.opus link2.opus > chained.opus"));
    for (const char* name : {"link2.opus", "chained.opus"}) {
        const std::string file = dir + "/" + name;
        const HORVCHANNEL h =
            Addon.OPUS_StreamCreateFile(false, file.c_str(), 0, 0, ORV_STREAM_DECODE);
        ASSERT_NE(h, 0u) << name << " " << OrvErrorGetCode();
        TOrvChannelInfo info{};
        ASSERT_TRUE(OrvChannelGetInfo(h, &info));
        EXPECT_EQ(info.chans, 2u) << name;
        const double seconds = std::string(name) == "chained.opus" ? 1.5 : 0.5;
        const uint64_t len = OrvChannelGetLength(h, ORV_POS_BYTE);
        EXPECT_EQ(len, uint64_t(seconds * 48000) * 4) << name;
        EXPECT_EQ(DecodeAll(h).size() * 2, len) << name;
        OrvStreamFree(h);
    }
}

} // namespace
