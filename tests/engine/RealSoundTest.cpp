// Real sound: the engine plays through a private PulseAudio server into a null sink whose
// monitor is recorded; what the recording holds follows play, pause, volume, pan and seek.

#include "EngineTestUtil.h"
#include "WaitUntil.h"

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

class RealSound : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fServer.Start()) << fServer.Error();
        ASSERT_TRUE(OrvInit(1, 44100, 0, nullptr)) << "engine error " << OrvErrorGetCode();
    }
    void TearDown() override {
        OrvFree();
        fServer.Stop();
    }
    // Records what the sink plays for a while, after the last change has reached it.
    std::string Record(const char* name) {
        std::this_thread::sleep_for(150ms);
        const std::string file = TFixtureFolder::File(name);
        EXPECT_TRUE(fServer.StartRecording(file)) << fServer.Error();
        // A loaded machine may run the server behind real time: record long enough.
        std::this_thread::sleep_for(1200ms);
        fServer.StopRecording();
        return file;
    }
    // What went wrong with a recording, for the failure message.
    std::string Describe(const std::string& file) {
        const std::string cmd =
            "ls -la '" + file + "'; soxi '" + file + "'; cat '" + fServer.Folder() + "/parec.log'";
        const char* argv[] = {"sh", "-c", cmd.c_str(), nullptr};
        std::string out;
        RunProgram(argv, &out);
        return out;
    }
    TPulseTestServer fServer;
};

TEST_F(RealSound, TonePauseVolumePanAndSeekReachTheSink) {
    TOrvDeviceInfo d{};
    ASSERT_TRUE(OrvGetDeviceInfo(1, &d));
    EXPECT_TRUE(d.flags & ORV_DEVICE_ENABLED);
    EXPECT_TRUE(d.flags & ORV_DEVICE_INIT);

    const std::string path = TFixtureFolder::File("real.wav");
    ASSERT_TRUE(MakeTwoPart(path, 1000, 10.0, 3000, 4.0, 0.5));
    const HORVCHANNEL h = OrvStreamCreateFile(false, path.c_str(), 0, 0, 0);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(OrvChannelPlay(h, false));

    const std::string f1 = Record("playing.wav");
    TSoxStats s = AnalyseWav(f1, 0, 0.05, 0);
    ASSERT_TRUE(s.ok) << Describe(f1);
    EXPECT_NEAR(s.roughFrequency, 1000, 30);
    const double full = s.rmsAmplitude;
    EXPECT_GT(full, 0.2);

    ASSERT_TRUE(OrvChannelPause(h));
    s = AnalyseWav(Record("paused.wav"), 0, 0.05, 0);
    ASSERT_TRUE(s.ok);
    EXPECT_LT(s.rmsAmplitude, 0.01);

    ASSERT_TRUE(OrvChannelPlay(h, false));
    ASSERT_TRUE(OrvChannelSetAttribute(h, ORV_ATTRIB_VOLUME, 0.25f));
    s = AnalyseWav(Record("quiet.wav"), 0, 0.05, 0);
    ASSERT_TRUE(s.ok);
    EXPECT_NEAR(s.rmsAmplitude / full, 0.25, 0.04);
    EXPECT_NEAR(s.roughFrequency, 1000, 30);

    ASSERT_TRUE(OrvChannelSetAttribute(h, ORV_ATTRIB_VOLUME, 1.f));
    ASSERT_TRUE(OrvChannelSetAttribute(h, ORV_ATTRIB_PAN, -1.f));
    const std::string left = Record("left.wav");
    const TSoxStats l = AnalyseWav(left, 1, 0.05, 0), r = AnalyseWav(left, 2, 0.05, 0);
    ASSERT_TRUE(l.ok && r.ok);
    EXPECT_GT(l.rmsAmplitude, 0.3);
    EXPECT_LT(r.rmsAmplitude, 0.005);

    ASSERT_TRUE(OrvChannelSetAttribute(h, ORV_ATTRIB_PAN, 0.f));
    ASSERT_TRUE(OrvChannelSetPosition(h, OrvChannelSeconds2Bytes(h, 11.0), ORV_POS_BYTE));
    s = AnalyseWav(Record("seeked.wav"), 0, 0.05, 0);
    ASSERT_TRUE(s.ok);
    EXPECT_NEAR(s.roughFrequency, 3000, 60);
    // The position reports what is heard: just past the seek target, not what was decoded.
    const double pos = OrvChannelBytes2Seconds(h, OrvChannelGetPosition(h, ORV_POS_BYTE));
    EXPECT_GT(pos, 11.0);
    EXPECT_LT(pos, 13.0);
    OrvStreamFree(h);
}

namespace {
// "yes"/"no" for the engine's stream as the server sees it ("" when it has none).
std::string ServerSaysCorked() {
    const char* argv[] = {"pactl", "list", "sink-inputs", nullptr};
    std::string out;
    RunProgram(argv, &out);
    const size_t at = out.find("Corked: ");
    return at == std::string::npos ? "" : out.substr(at + 8, out.find('\n', at) - at - 8);
}

TOrvDeviceActivity Activity() {
    TOrvDeviceActivity a{};
    EXPECT_TRUE(OrvGetDeviceActivity(&a));
    return a;
}
} // namespace

TEST_F(RealSound, NothingPlayingStopsTheMixerAndCorksTheStream) {
    // A device that has played nothing yet sleeps at once.
    WaitUntil([] { return Activity().asleep; }, 1s);
    TOrvDeviceActivity a = Activity();
    EXPECT_TRUE(a.asleep) << a.periods;
    EXPECT_GE(a.periodMs, 20u); // large writes: the server wakes less often
    EXPECT_EQ(ServerSaysCorked(), "yes");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Activity().periods, a.periods); // no clock runs while nothing plays

    // A short tone: the mixer wakes for it, the whole tone reaches the sink, then it sleeps.
    const std::string path = TFixtureFolder::File("short.wav");
    ASSERT_TRUE(MakeSine(path, 1000, 0.6, 0.5));
    const HORVCHANNEL h = OrvStreamCreateFile(false, path.c_str(), 0, 0, 0);
    ASSERT_NE(h, 0u);
    const std::string rec = TFixtureFolder::File("short-rec.wav");
    ASSERT_TRUE(fServer.StartRecording(rec)) << fServer.Error();
    ASSERT_TRUE(OrvChannelPlay(h, false));
    EXPECT_TRUE(WaitUntil([&] { return Activity().periods > a.periods; }, 2s));
    EXPECT_FALSE(Activity().asleep);
    EXPECT_EQ(ServerSaysCorked(), "no");
    EXPECT_TRUE(WaitUntil([&] { return OrvChannelIsActive(h) == ORV_ACTIVE_STOPPED; }, 3s));
    EXPECT_TRUE(WaitUntil([] { return Activity().asleep; }, 1s));
    std::this_thread::sleep_for(300ms);
    fServer.StopRecording();
    EXPECT_EQ(ServerSaysCorked(), "yes");
    // The tone's last part was heard before the cork: 0.6 s of it in the recording.
    const char* argv[] = {"sox", rec.c_str(), "-n", "silence", "1", "0.01", "1%", "reverse",
                          "silence", "1", "0.01", "1%", "stat", nullptr};
    std::string out;
    RunProgram(argv, &out);
    const size_t at = out.find("Length (seconds):");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_NEAR(std::stod(out.substr(at + 17)), 0.6, 0.05) << out;

    // Pausing sleeps too; playing on wakes it.
    ASSERT_TRUE(OrvChannelPlay(h, true));
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(OrvChannelPause(h));
    EXPECT_TRUE(WaitUntil([] { return Activity().asleep; }, 1s));
    ASSERT_TRUE(OrvChannelPlay(h, false));
    EXPECT_TRUE(WaitUntil([] { return !Activity().asleep; }, 1s));
    OrvStreamFree(h);
}

TEST_F(RealSound, NoServerMeansDeviceOneFailsAndNoSoundStillPlays) {
    OrvFree();
    fServer.Stop(); // the address now leads nowhere
    EXPECT_FALSE(OrvInit(1, 44100, 0, nullptr));
    ASSERT_TRUE(OrvInit(0, 44100, 0, nullptr));
    const std::string path = TFixtureFolder::File("nosrv.wav");
    ASSERT_TRUE(MakeSine(path, 440, 1.0));
    const HORVCHANNEL h = OrvStreamCreateFile(false, path.c_str(), 0, 0, 0);
    ASSERT_TRUE(OrvChannelPlay(h, false));
    EXPECT_TRUE(WaitUntil([&] { return OrvChannelGetPosition(h, ORV_POS_BYTE) > 0; }, 2s));
}

} // namespace
