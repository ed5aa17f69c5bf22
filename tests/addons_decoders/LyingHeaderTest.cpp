// A 123-byte Musepack file whose header promises two years of audio: seeking in it made the
// decoder scan for seconds per seek. It is refused at open instead.

#include "AddonLoader.h"
#include "EngineTestUtil.h"

namespace {

class LyingHeader : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(OrvInit(0, 44100, 0, nullptr));
        LoadAddonsFrom(ORVESSA_BIN_DIR);
    }
    static void TearDownTestSuite() {
        UnloadAddons();
        OrvFree();
    }
};

TEST_F(LyingHeader, MusepackPromisingFarMoreFramesThanBytesIsRefused) {
    ASSERT_TRUE(MpcAvailable);
    const std::string file =
        std::string(ORVESSA_TEST_DATA) + "/../fuzz/decoders/seeds/mpc/lying-length.mpc";
    EXPECT_EQ(Addon.MPC_StreamCreateFile(false, file.c_str(), 0, 0, ORV_STREAM_DECODE), 0u);
    EXPECT_EQ(OrvErrorGetCode(), ORV_ERROR_FILEFORM);
}

} // namespace
