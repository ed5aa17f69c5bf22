// Recording the private server's null sink monitor while the engine plays a sine there,
// encoded to WAV, MP3 and OGG by the encoder add-on.

#include "AddonApi.h"
#include "AudioFixtures.h"
#include "PulseTestServer.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TOrvEncodeStartProc gStart;
TOrvEncodeStopProc gStop;
TOrvEncodeIsActiveProc gIsActive;
std::atomic<int> gBlocks{0};

bool RecordProc(HORVCHANNEL handle, const void*, uint32_t, void*) {
    ++gBlocks;
    return gIsActive(handle) != 0; // goes on while an encoder runs on the channel
}

TEST(Recording, MonitorOfThePlayingSinkToWavMp3Ogg) {
    void* lib = dlopen(ORVESSA_BIN_DIR "/orv_enc.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(lib);
    gStart = reinterpret_cast<TOrvEncodeStartProc>(dlsym(lib, "OrvEncode_Start"));
    gStop = reinterpret_cast<TOrvEncodeStopProc>(dlsym(lib, "OrvEncode_Stop"));
    gIsActive = reinterpret_cast<TOrvEncodeIsActiveProc>(dlsym(lib, "OrvEncode_IsActive"));
    TPulseTestServer pa;
    ASSERT_TRUE(pa.Start()) << pa.Error();
    const std::string dir = MakeTempFolder("orv-rec-test-");
    ASSERT_TRUE(MakeSine(dir + "/sine.wav", 1000, 30, 0.5));

    // The monitor is listed as a loopback device.
    int monitor = -1;
    TOrvDeviceInfo info{};
    for (uint32_t d = 0; OrvRecordGetDeviceInfo(d, &info); ++d) {
        EXPECT_TRUE(info.flags & ORV_DEVICE_ENABLED);
        if (std::string(info.driver) == std::string(TPulseTestServer::SinkName()) + ".monitor") {
            EXPECT_TRUE(info.flags & ORV_DEVICE_LOOPBACK);
            monitor = int(d);
        }
    }
    ASSERT_GE(monitor, 0);
    ASSERT_TRUE(OrvRecordInit(monitor));
    ASSERT_TRUE(OrvInit(1, 44100, 0, nullptr)) << OrvErrorGetCode();
    const HORVCHANNEL play = OrvStreamCreateFile(false, (dir + "/sine.wav").c_str(), 0, 0, 0);
    ASSERT_NE(play, 0u);
    ASSERT_TRUE(OrvChannelPlay(play, false));
    usleep(1000000); // the null sink wakes from suspension before its monitor delivers

    const struct {
        const char* ext;
        std::string cmd;
        uint32_t flags;
    } formats[] = {
        {"wav", dir + "/rec.wav", 0x40 | 0x40000},
        {"mp3", "lame --alt-preset standard - \"" + dir + "/rec.mp3\"", 0x40000},
        {"ogg", "oggenc -o \"" + dir + "/rec.ogg\" -", 0x40000},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.ext);
        gBlocks = 0;
        const HORVCHANNEL rec = OrvRecordStart(44100, 2, ORV_RECORD_PAUSE, RecordProc, nullptr);
        ASSERT_NE(rec, 0u) << OrvErrorGetCode();
        EXPECT_EQ(OrvChannelIsActive(rec), ORV_ACTIVE_PAUSED);
        usleep(300000);
        EXPECT_EQ(gBlocks, 0); // nothing is delivered while paused
        const uint32_t enc = gStart(rec, f.cmd.c_str(), f.flags, nullptr, nullptr);
        ASSERT_NE(enc, 0u);
        ASSERT_TRUE(OrvChannelPlay(rec, false));
        usleep(2000000);
        EXPECT_EQ(OrvChannelIsActive(rec), ORV_ACTIVE_PLAYING);
        EXPECT_GT(gBlocks, 50);
        // Stopping the encoder ends the recording through the callback's answer.
        EXPECT_TRUE(gStop(enc));
        for (int i = 0; i < 100 && OrvChannelIsActive(rec) != ORV_ACTIVE_STOPPED; ++i)
            usleep(10000);
        EXPECT_EQ(OrvChannelIsActive(rec), ORV_ACTIVE_STOPPED);
        EXPECT_TRUE(OrvStreamFree(rec));

        const std::string out = dir + "/rec." + f.ext, back = dir + "/back-" + f.ext + ".wav";
        const char* ff[] = {"ffmpeg", "-v",        "error",      "-y",
                            "-i",     out.c_str(), back.c_str(), nullptr};
        ASSERT_EQ(RunProgram(ff), 0);
        const TSoxStats s = AnalyseWav(back, 1, 0.3, 1.2);
        ASSERT_TRUE(s.ok);
        EXPECT_NEAR(s.roughFrequency, 1000, 40);
        EXPECT_GT(s.rmsAmplitude, 0.2);
        EXPECT_GT(AnalyseWav(back, 0, 0, 0).length, 1.0); // of 2 s: the server holds back a little
    }
    OrvStreamFree(play);
    EXPECT_TRUE(OrvRecordFree());
    OrvFree();
    RemoveTree(dir);
}

TEST(Recording, StartNeedsInit) {
    EXPECT_EQ(OrvRecordStart(44100, 2, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(OrvErrorGetCode(), ORV_ERROR_INIT);
}

} // namespace
