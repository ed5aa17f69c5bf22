// Real sound: the engine plays through a private PulseAudio server into a null sink whose
// monitor is recorded; what the recording holds follows play, pause, volume, pan and seek.

#include "EngineTestUtil.h"
#include "WaitUntil.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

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

namespace {
// A WAV whose every frame says which frame it is: left 1000 + i % 30000, right
// 1000 + i / 30000, never zero, so a recording shows exactly which frames reached the sink.
bool MakeCountingWav(const std::string& file, uint32_t frames) {
    std::vector<int16_t> data(size_t(frames) * 2);
    for (uint32_t i = 0; i < frames; ++i) {
        data[size_t(i) * 2] = int16_t(1000 + i % 30000);
        data[size_t(i) * 2 + 1] = int16_t(1000 + i / 30000);
    }
    std::ofstream out(file, std::ios::binary);
    const auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = frames * 4;
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    u32(44100 * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(bytes));
    return bool(out);
}

// The frame numbers of a recording of that WAV, -1 for silence (and for what is not one
// of its frames).
std::vector<int64_t> RecordedFrames(const std::string& wav) {
    std::ifstream in(wav, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int64_t> frames;
    size_t at = 12;
    while (at + 8 <= bytes.size()) { // find the data chunk
        uint32_t size;
        std::memcpy(&size, &bytes[at + 4], 4);
        if (std::memcmp(&bytes[at], "data", 4) == 0) {
            at += 8;
            break;
        }
        at += 8 + size;
    }
    for (; at + 4 <= bytes.size(); at += 4) {
        int16_t l, r;
        std::memcpy(&l, &bytes[at], 2);
        std::memcpy(&r, &bytes[at + 2], 2);
        const bool counted = l >= 1000 && l < 31000 && r >= 1000;
        frames.push_back(counted ? int64_t(r - 1000) * 30000 + (l - 1000) : -1);
    }
    return frames;
}
} // namespace

TEST_F(RealSound, PauseStopsTheSoundAtOnceAndPlayingOnNeitherSkipsNorRepeats) {
    const std::string path = TFixtureFolder::File("counting.wav");
    ASSERT_TRUE(MakeCountingWav(path, 44100 * 5));
    const HORVCHANNEL h = OrvStreamCreateFile(false, path.c_str(), 0, 0, 0);
    ASSERT_NE(h, 0u);
    const std::string rec = TFixtureFolder::File("counting-rec.wav");
    ASSERT_TRUE(fServer.StartRecording(rec)) << fServer.Error();

    using Clock = std::chrono::steady_clock;
    const auto played = Clock::now();
    ASSERT_TRUE(OrvChannelPlay(h, false));
    std::this_thread::sleep_for(700ms);
    const auto paused = Clock::now();
    ASSERT_TRUE(OrvChannelPause(h));
    const double pausedAfter = std::chrono::duration<double>(paused - played).count();
    std::this_thread::sleep_for(400ms);
    // While paused the position is what was heard: where playing on starts.
    const uint64_t heldAt = OrvChannelGetPosition(h, ORV_POS_BYTE);
    ASSERT_TRUE(OrvChannelPlay(h, false));
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(OrvChannelPause(h));
    std::this_thread::sleep_for(200ms);
    fServer.StopRecording();
    OrvStreamFree(h);

    const std::vector<int64_t> frames = RecordedFrames(rec);
    // The runs of counted frames: each must count on by one; the pause splits them in two.
    std::vector<std::pair<int64_t, int64_t>> runs; // first and last frame of each run
    for (size_t i = 0; i < frames.size(); ++i) {
        if (frames[i] < 0) continue;
        if (i > 0 && frames[i - 1] >= 0) {
            ASSERT_EQ(frames[i], frames[i - 1] + 1) << "recorded frame " << i;
            runs.back().second = frames[i];
        } else
            runs.push_back({frames[i], frames[i]});
    }
    ASSERT_EQ(runs.size(), 2u);
    // The monitor shows what the server mixed, and the server mixes a little ahead of the
    // device: a stream that starts is mixed in behind that point (the monitor misses its
    // first frames), and one that is corked is taken back out of it (the monitor had them).
    // Up to 15 ms either way are that, not us.
    const int64_t ahead = 44100 * 15 / 1000;
    EXPECT_LE(runs[0].first, ahead);
    // Playing on starts from where the sound stopped: no skip, no repeat beyond that.
    EXPECT_NEAR(double(runs[1].first), double(runs[0].second + 1), double(ahead));
    EXPECT_GE(runs[1].first, int64_t(heldAt / 4));
    EXPECT_LE(runs[1].first, int64_t(heldAt / 4) + ahead);
    // Sound after the pause: the frames heard beyond the time that had passed when it was
    // asked for (the start's own delay only makes this smaller). Playing out the device's
    // queue would add 60 ms or more.
    const double heardSeconds = double(runs[0].second + 1) / 44100;
    EXPECT_LT(heardSeconds - pausedAfter, 0.040) << heardSeconds << " s heard, paused after "
                                                 << pausedAfter << " s";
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
