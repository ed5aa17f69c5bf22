// A 123-byte Musepack file whose header promises two years of audio: seeking in it made the
// decoder scan for seconds per seek. It is refused at open instead.

#include "AddonEngineSuite.h"

namespace {

class LyingHeader : public TAddonEngineSuite {};

TEST_F(LyingHeader, MusepackPromisingFarMoreFramesThanBytesIsRefused) {
    ASSERT_TRUE(MpcAvailable);
    const std::string file =
        std::string(ORVESSA_FUZZ_SEEDS) + "/decoders/seeds/mpc/lying-length.mpc";
    EXPECT_EQ(Addon.MPC_StreamCreateFile(false, file.c_str(), 0, 0, ORV_STREAM_DECODE), 0u);
    EXPECT_EQ(OrvErrorGetCode(), ORV_ERROR_FILEFORM);
}

} // namespace
