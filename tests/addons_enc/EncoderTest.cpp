// The encoder add-on, loaded as the player loads it, fed by a decode channel.

#include "AddonApi.h"
#include "AudioFixtures.h"
#include "PulseTestServer.h"
#include "WaitUntil.h"

#include <cmath>
#include <dlfcn.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Entry points of orv_enc.so, each left null when the library or its symbol cannot be found; SetUp
// asserts all three before any test runs.
struct TEnc {
    TOrvEncodeStartProc Start = nullptr;
    TOrvEncodeStopProc Stop = nullptr;
    TOrvEncodeIsActiveProc IsActive = nullptr;
};

// The library is opened once, on the first call, and its handle is kept for the whole process;
// every later call returns the same table.
const TEnc& Enc() {
    static TEnc e = [] {
        TEnc r;
        void* lib = dlopen(ORVESSA_BIN_DIR "/orv_enc.so", RTLD_NOW | RTLD_LOCAL);
        // A failed dlopen returns the all-null table, so each test stops at SetUp's assertion
        // instead of calling through a null pointer.
        if (!lib) return r;
        r.Start = reinterpret_cast<TOrvEncodeStartProc>(dlsym(lib, "OrvEncode_Start"));
        r.Stop = reinterpret_cast<TOrvEncodeStopProc>(dlsym(lib, "OrvEncode_Stop"));
        r.IsActive = reinterpret_cast<TOrvEncodeIsActiveProc>(dlsym(lib, "OrvEncode_IsActive"));
        return r;
    }();
    return e;
}

class EncoderTest : public ::testing::Test {
protected:
    // Each test gets its own temporary folder with a new sine source, which TearDown removes with
    // everything the test wrote there.
    void SetUp() override {
        ASSERT_TRUE(Enc().Start && Enc().Stop && Enc().IsActive);
        dir = MakeTempFolder("orv-enc-test-");
        source = dir + "/sine.wav";
        ASSERT_TRUE(MakeSine(source, 1000, 2.0, 0.5));
    }
    void TearDown() override { RemoveTree(dir); }
    // Decode-only channel: nothing plays it, so data reaches the encoder only as the test pulls
    // it.
    HORVCHANNEL Open() {
        return OrvStreamCreateFile(false, source.c_str(), 0, 0, ORV_STREAM_DECODE);
    }
    // Pulls the whole channel, as the converter does.
    static void Pump(HORVCHANNEL h) {
        std::vector<char> buf(20000);
        // Reads until the channel reports an error, which here marks the end of the stream; the
        // data is thrown away because the encoder taps it as it passes.
        while (OrvChannelGetData(h, buf.data(), uint32_t(buf.size())) != ORV_DATA_ERROR) {
        }
    }
    // -1 for a file that cannot be stat'ed, so a missing output never matches an expected size.
    static long long Size(const std::string& f) {
        struct stat st {};
        return stat(f.c_str(), &st) == 0 ? st.st_size : -1;
    }
    std::string dir, source;
};

TEST_F(EncoderTest, PlainWavAtEachSampleWidth) {
    // Each flag value selects a sample width; flag 0 is expected to give the same 16 bits as flag
    // 4.
    const struct { uint32_t flag, bits; } widths[] = {{2, 8}, {4, 16}, {6, 24}, {8, 32}, {0, 16}};
    for (const auto& w : widths) {
        SCOPED_TRACE(w.bits);
        // One output file per flag in the same folder, so the widths do not overwrite each other.
        const std::string out = dir + "/out" + std::to_string(w.flag) + ".wav";
        const HORVCHANNEL h = Open();
        ASSERT_NE(h, 0u);
        const uint32_t enc = Enc().Start(h, out.c_str(), 0x40 | 0x40000 | w.flag, nullptr, nullptr);
        ASSERT_NE(enc, 0u);
        EXPECT_EQ(Enc().IsActive(enc), ORV_ACTIVE_PLAYING);
        Pump(h);
        EXPECT_TRUE(Enc().Stop(enc));
        EXPECT_EQ(Enc().IsActive(enc), ORV_ACTIVE_STOPPED);
        OrvStreamFree(h);
        // Header and data: 2 s of 44100 Hz stereo at the chosen width.
        EXPECT_EQ(Size(out), 44 + 2LL * 44100 * 2 * (w.bits / 8));
        // For 16 bits the size check is 44 + 2 × 44100 × 2 × 2 = 352844 bytes; soxi then confirms
        // that the header declares the width itself.
        std::string info;
        const char* soxi[] = {"soxi", "-b", out.c_str(), nullptr};
        ASSERT_EQ(RunProgram(soxi, &info), 0);
        EXPECT_EQ(std::stoi(info), int(w.bits));
        const TSoxStats s = AnalyseWav(out, 1, 0.2, 1.5);
        ASSERT_TRUE(s.ok);
        EXPECT_NEAR(s.roughFrequency, 1000, 30);
        EXPECT_NEAR(s.maxAmplitude, 0.5, 0.02);
    }
}

// Freeing the channel must close the encoder on its own: afterwards it reports stopped, a late
// Stop returns false, and the WAV holds exactly what was read.
TEST_F(EncoderTest, FreedWithItsChannel) {
    const std::string out = dir + "/freed.wav";
    const HORVCHANNEL h = Open();
    const uint32_t enc = Enc().Start(h, out.c_str(), 0x40 | 0x40000, nullptr, nullptr);
    ASSERT_NE(enc, 0u);
    // 44100 frames of 16-bit stereo at 4 bytes each, so the single read is exactly 1 s and must
    // come back whole.
    std::vector<char> buf(44100 * 4);
    ASSERT_EQ(OrvChannelGetData(h, buf.data(), uint32_t(buf.size())), buf.size());
    OrvStreamFree(h); // the file is complete without a Stop
    EXPECT_EQ(Enc().IsActive(enc), ORV_ACTIVE_STOPPED);
    EXPECT_FALSE(Enc().Stop(enc));
    const TSoxStats s = AnalyseWav(out, 0, 0, 0);
    ASSERT_TRUE(s.ok);
    EXPECT_NEAR(s.length, 1.0, 0.01);
}

TEST_F(EncoderTest, ProgramsFedOnStandardInput) {
    // Quoted names with blanks and shell characters reach the program as one argument.
    const std::string mp3 = dir + "/a b;$(x).mp3", ogg = dir + "/c `d`.ogg",
                      flac = dir + "/e'f.flac";
    // Each program reads PCM from standard input through its '-' argument and writes to a name
    // containing blanks, quotes, backticks or shell syntax.
    const std::string cmds[] = {
        "lame --alt-preset standard - \"" + mp3 + "\"",
        "oggenc -q 5 -o \"" + ogg + "\" -",
        "flac --silent --force -o \"" + flac + "\" -",
    };
    const std::string outs[] = {mp3, ogg, flac};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cmds[i]);
        const HORVCHANNEL h = Open();
        const uint32_t enc = Enc().Start(h, cmds[i].c_str(), 0x40000 | 4, nullptr, nullptr);
        ASSERT_NE(enc, 0u);
        Pump(h);
        EXPECT_TRUE(Enc().Stop(enc));
        OrvStreamFree(h);
        // Back to WAV with ffmpeg and checked as a 1 kHz sine of 2 s.
        const std::string back = dir + "/back" + std::to_string(i) + ".wav";
        const char* ff[] = {"ffmpeg",        "-v",         "error", "-y", "-i",
                            outs[i].c_str(), back.c_str(), nullptr};
        ASSERT_EQ(RunProgram(ff), 0);
        const TSoxStats s = AnalyseWav(back, 1, 0.2, 1.5);
        ASSERT_TRUE(s.ok);
        EXPECT_NEAR(s.roughFrequency, 1000, 30);
        // RMS is compared instead of peak: a sine of peak 0.5 has RMS 0.5 / √2 ≈ 0.354.
        EXPECT_NEAR(s.rmsAmplitude, 0.5 / std::sqrt(2.0), 0.03);
    }
}

// Each refusal returns 0: a program that cannot start (with ORV_ERROR_START), an empty command, a
// WAV path in a missing folder, and a handle that is no channel.
TEST_F(EncoderTest, StartFailures) {
    const HORVCHANNEL h = Open();
    ASSERT_NE(h, 0u);
    EXPECT_EQ(Enc().Start(h, "orvessa-no-such-encoder - out.mp3", 0x40000, nullptr, nullptr), 0u);
    EXPECT_EQ(OrvErrorGetCode(), ORV_ERROR_START);
    EXPECT_EQ(Enc().Start(h, "", 0, nullptr, nullptr), 0u);
    EXPECT_EQ(Enc().Start(h, (dir + "/no/such/folder.wav").c_str(), 0x40, nullptr, nullptr), 0u);
    EXPECT_EQ(Enc().Start(0xDEAD, "lame - x.mp3", 0, nullptr, nullptr), 0u);
    OrvStreamFree(h);
}

TEST_F(EncoderTest, ProgramThatExitsIsNoLongerActive) {
    const HORVCHANNEL h = Open();
    // `true` exits at once without reading its input, so the pipe feeding it closes while data is
    // still coming.
    const uint32_t enc = Enc().Start(h, "true", 0x40000, nullptr, nullptr);
    ASSERT_NE(enc, 0u);
    Pump(h); // writes into a closed pipe: no SIGPIPE, only an inactive encoder
    // Polled for up to 2 s instead of checked once, since the child's exit need not be seen by the
    // time Pump returns.
    EXPECT_TRUE(WaitUntil([&] { return Enc().IsActive(enc) == ORV_ACTIVE_STOPPED; },
                          std::chrono::seconds(2)));
    OrvStreamFree(h);
}

} // namespace
