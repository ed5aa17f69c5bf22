// Playing on the null device: transport, positions in real time, syncs, data and levels.

#include "EngineTestUtil.h"
#include "WaitUntil.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Each test starts from a fresh engine at 44100 Hz on device 0 and frees it afterwards, so every
// OrvInit call in a test body meets the one SetUp already made.
class EnginePlay : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(OrvInit(0, 44100, 0, nullptr)) << OrvErrorGetCode(); }
    void TearDown() override { OrvFree(); }
    // Writes a sine fixture into the shared folder and opens it. A failed write returns 0, the
    // same value as a failed open, so one ASSERT_NE catches both.
    HORVCHANNEL Open(const std::string& name, double freq, double seconds, uint32_t flags = 0) {
        const std::string path = TFixtureFolder::File(name);
        if (!MakeSine(path, freq, seconds)) return 0;
        return OrvStreamCreateFile(false, path.c_str(), 0, 0, flags);
    }
    // Converts the byte position to seconds using the channel's own format, so the result does not
    // depend on the file's rate or channel count.
    static double Seconds(HORVCHANNEL h) {
        return OrvChannelBytes2Seconds(h, OrvChannelGetPosition(h, ORV_POS_BYTE));
    }
};

TEST_F(EnginePlay, InitTwiceIsRefused) {
    // SetUp has already initialised the engine, so this second call must fail and leave the
    // current device at 0.
    EXPECT_FALSE(OrvInit(0, 44100, 0, nullptr));
    EXPECT_EQ(OrvErrorGetCode(), ORV_ERROR_ALREADY);
    EXPECT_EQ(OrvGetDevice(), 0u);
}

TEST_F(EnginePlay, PositionAdvancesInRealTimeAndPauseHoldsIt) {
    const HORVCHANNEL h = Open("play.wav", 440, 5.0);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(OrvChannelIsActive(h), ORV_ACTIVE_STOPPED);
    // t0 is taken before play starts, so elapsed is an upper bound on what was heard. The 0.08 s
    // tolerance absorbs the start latency.
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(OrvChannelPlay(h, false));
    EXPECT_EQ(OrvChannelIsActive(h), ORV_ACTIVE_PLAYING);
    std::this_thread::sleep_for(400ms);
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_NEAR(Seconds(h), elapsed, 0.08);

    ASSERT_TRUE(OrvChannelPause(h));
    EXPECT_EQ(OrvChannelIsActive(h), ORV_ACTIVE_PAUSED);
    const double paused = Seconds(h);
    std::this_thread::sleep_for(200ms);
    EXPECT_DOUBLE_EQ(Seconds(h), paused);
    EXPECT_FALSE(OrvChannelPause(h)); // pausing twice is an error, not a toggle

    ASSERT_TRUE(OrvChannelPlay(h, false)); // resumes where it was
    std::this_thread::sleep_for(200ms);
    // 200 ms of resumed play should add 0.2 s to the held position, which shows play resumed
    // rather than restarting.
    EXPECT_NEAR(Seconds(h), paused + 0.2, 0.08);

    // After a seek the position reports the target at once, within 0.03 s, and then advances from
    // there in real time.
    ASSERT_TRUE(OrvChannelSetPosition(h, OrvChannelSeconds2Bytes(h, 3.0), ORV_POS_BYTE));
    EXPECT_NEAR(Seconds(h), 3.0, 0.03);
    std::this_thread::sleep_for(100ms);
    EXPECT_NEAR(Seconds(h), 3.1, 0.06);

    ASSERT_TRUE(OrvChannelPlay(h, true)); // restart
    EXPECT_LT(Seconds(h), 0.05);
    ASSERT_TRUE(OrvChannelStop(h));
    EXPECT_EQ(OrvChannelIsActive(h), ORV_ACTIVE_STOPPED);
    OrvStreamFree(h);
}

// Sync callbacks append to this log under the mutex and wake any waiter. WaitFor returns false if
// fewer than n entries arrive in time. Thread ids are kept to show which thread each callback ran
// on.
struct TSyncLog {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::thread::id> threads;
    std::vector<HORVCHANNEL> channels;
    void Add(HORVCHANNEL ch) {
        std::lock_guard<std::mutex> lock(m);
        threads.push_back(std::this_thread::get_id());
        channels.push_back(ch);
        cv.notify_all();
    }
    bool WaitFor(size_t n, std::chrono::milliseconds t) {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, t, [&] { return channels.size() >= n; });
    }
};

// Ignores the sync handle and data and records only the channel, which is all these tests compare.
void LogSync(HORVSYNC, HORVCHANNEL ch, uint32_t, void* user) {
    static_cast<TSyncLog*>(user)->Add(ch);
}

TEST_F(EnginePlay, EndSyncFiresOnceOnAnEngineThread) {
    const HORVCHANNEL h = Open("end.wav", 440, 0.3);
    ASSERT_NE(h, 0u);
    TSyncLog log;
    ASSERT_NE(OrvChannelSetSync(h, ORV_SYNC_END, 0, LogSync, &log), 0u);
    ASSERT_TRUE(OrvChannelPlay(h, false));
    ASSERT_TRUE(log.WaitFor(1, 2000ms));
    // Waiting on after the first notice gives a duplicate end sync time to show up in the count.
    std::this_thread::sleep_for(300ms); // nothing more may come
    std::lock_guard<std::mutex> lock(log.m);
    ASSERT_EQ(log.channels.size(), 1u);
    EXPECT_EQ(log.channels[0], h);
    EXPECT_NE(log.threads[0], std::this_thread::get_id());
    EXPECT_EQ(OrvChannelIsActive(h), ORV_ACTIVE_STOPPED);
    // A channel that played to its end is stopped with its position at its length.
    EXPECT_EQ(OrvChannelGetPosition(h, ORV_POS_BYTE), OrvChannelGetLength(h, ORV_POS_BYTE));
}

TEST_F(EnginePlay, SyncCallbacksMayCallTheEngineAndRestart) {
    // The way the player repeats a track: the end notice restarts the channel.
    const HORVCHANNEL h = Open("repeat.wav", 440, 0.2);
    ASSERT_NE(h, 0u);
    struct TCtx {
        TSyncLog log;
        std::atomic<int> restarts{0};
    } ctx;
    // restarts++ yields 0 on the first call, which restarts the channel, and 1 on the second,
    // which does not. Two end notices therefore leave restarts at 2. The Add comes after the
    // restart so that WaitFor(2) sees both notices.
    OrvChannelSetSync(
        h, ORV_SYNC_END, 0,
        [](HORVSYNC, HORVCHANNEL ch, uint32_t, void* u) {
            auto* c = static_cast<TCtx*>(u);
            if (c->restarts++ < 1) OrvChannelPlay(ch, true);
            c->log.Add(ch);
        },
        &ctx);
    ASSERT_TRUE(OrvChannelPlay(h, false));
    ASSERT_TRUE(ctx.log.WaitFor(2, 3000ms));
    EXPECT_EQ(ctx.restarts.load(), 2);
}

TEST_F(EnginePlay, PositionSyncFiresAtItsPlace) {
    const HORVCHANNEL h = Open("possync.wav", 440, 2.0);
    ASSERT_NE(h, 0u);
    TSyncLog log;
    // The sync fires when 0.3 s worth of bytes has been played. ONETIME removes it after it fires
    // once.
    OrvChannelSetSync(h, ORV_SYNC_POS | ORV_SYNC_ONETIME, OrvChannelSeconds2Bytes(h, 0.3), LogSync,
                      &log);
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(OrvChannelPlay(h, false));
    ASSERT_TRUE(log.WaitFor(1, 2000ms));
    const double at = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_NEAR(at, 0.3, 0.06);
    // Seeking back means the channel passes 0.3 s again within the 500 ms wait, so the count
    // staying at 1 proves the sync was removed.
    OrvChannelSetPosition(h, 0, ORV_POS_BYTE); // a one-time sync stays gone
    std::this_thread::sleep_for(500ms);
    std::lock_guard<std::mutex> lock(log.m);
    EXPECT_EQ(log.channels.size(), 1u);
}

TEST_F(EnginePlay, DataFftAndLevelsShowWhatPlays) {
    const HORVCHANNEL h = Open("data.wav", 2000, 3.0);
    ASSERT_NE(h, 0u);
    // 2112 bytes is 528 stereo 16-bit frames, and each word holds one frame.
    uint32_t words[2049] = {};
    // Before play nothing has been heard, so no data comes back.
    EXPECT_EQ(OrvChannelGetData(h, words, 2112), 0u); // nothing heard yet
    ASSERT_TRUE(OrvChannelPlay(h, false));
    // The data and the FFT show what was heard: wait until a whole 2048-frame window was.
    ASSERT_TRUE(WaitUntil([&] { return Seconds(h) > 0.1; }, 2s));
    ASSERT_EQ(OrvChannelGetData(h, words, 2112), 2112u);
    int peak = 0;
    for (int i = 0; i < 528; ++i) {
        // Each word holds the left sample in its low 16 bits and the right sample in its high 16
        // bits.
        const int16_t l = int16_t(words[i] & 0xFFFF), r = int16_t(words[i] >> 16);
        EXPECT_NEAR(l, r, 2); // sox dithers each channel on its own
        peak = std::max(peak, std::abs(int(l)));
    }
    // An amplitude of 0.5 of full scale peaks near 0.5 × 32768 = 16384.
    EXPECT_NEAR(peak, 16384, 400);
    float fft[1025] = {};
    // A 2048-point FFT gives 1024 floats, or 4096 bytes. fft[1024] stays 0 because nothing is
    // written past them.
    ASSERT_EQ(OrvChannelGetData(h, fft, ORV_DATA_FFT2048 | ORV_DATA_FFT_REMOVEDC), 4096u);
    // BinOf(2000) = lround(2000 × 2048 / 44100) = lround(92.88) = 93.
    EXPECT_EQ(PeakBin(fft), BinOf(2000));
    EXPECT_NEAR(fft[BinOf(2000)], 0.25, 0.05); // amplitude 0.5 through the Hann window
    EXPECT_EQ(fft[1024], 0.f);
    const uint32_t level = OrvChannelGetLevel(h);
    // The level packs the left channel in the low 16 bits and the right in the high 16 bits, each
    // near the 16384 peak.
    EXPECT_NEAR(double(level & 0xFFFF), 16384, 400);
    EXPECT_NEAR(double(level >> 16), 16384, 400);
    OrvChannelPause(h);
    EXPECT_EQ(OrvChannelGetLevel(h), ORV_LEVEL_ERROR);
    OrvStreamFree(h);
}

TEST_F(EnginePlay, OtherRatesAreConvertedAndEngineCpuIsReported) {
    const std::string path = TFixtureFolder::File("22k.wav");
    // A 1000 Hz tone lasting 1 s, written at 22050 Hz, to be played on the 44100 Hz device.
    ASSERT_TRUE(MakeSine(path, 1000, 1.0, 0.5, 22050, 1));
    const HORVCHANNEL h = OrvStreamCreateFile(false, path.c_str(), 0, 0, 0);
    ASSERT_NE(h, 0u);
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(OrvChannelPlay(h, false));
    // The result is not checked here. If the wait times out, took is about 3 s and the EXPECT_NEAR
    // below fails.
    WaitUntil([&] { return OrvChannelIsActive(h) == ORV_ACTIVE_STOPPED; }, 3s);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_NEAR(took, 1.0, 0.1); // a 22 kHz file lasts as long on a 44.1 kHz device
    EXPECT_GE(OrvGetCPU(), 0.f);
    EXPECT_LT(OrvGetCPU(), 100.f);
}

TEST_F(EnginePlay, FreeingWhileOtherThreadsUseTheChannelsIsSafe) {
    const std::string path = TFixtureFolder::File("stress.mp3");
    ASSERT_TRUE(MakeSine(path, 440, 2.0));
    // Each round starts four playing channels, lets two workers use them for 50 ms, frees them,
    // then lets the workers run 20 ms more on the freed handles before stopping them.
    for (int round = 0; round < 5; ++round) {
        std::vector<HORVCHANNEL> hs;
        for (int i = 0; i < 4; ++i) {
            hs.push_back(OrvStreamCreateFile(false, path.c_str(), 0, 0, 0));
            OrvChannelPlay(hs.back(), false);
        }
        std::atomic<bool> stop{false};
        auto worker = [&] {
            float fft[1024];
            int16_t pcm[1024];
            TOrvPeakEqParams p{0, 2.5f, 0, 1000, 3, -1};
            while (!stop)
                for (HORVCHANNEL h : hs) {
                    OrvChannelGetPosition(h, ORV_POS_BYTE);
                    OrvChannelGetData(h, fft, ORV_DATA_FFT2048);
                    OrvChannelGetData(h, pcm, sizeof(pcm));
                    OrvChannelGetLevel(h);
                    OrvChannelSetAttribute(h, ORV_ATTRIB_VOLUME, 0.5f);
                    OrvFXSetParameters(OrvChannelSetFX(h, ORV_FX_PEAKEQ, 0), &p);
                    OrvChannelSetPosition(h, 4000, ORV_POS_BYTE);
                }
        };
        std::thread a(worker), b(worker);
        std::this_thread::sleep_for(50ms);
        for (HORVCHANNEL h : hs)
            EXPECT_TRUE(OrvStreamFree(h));
        std::this_thread::sleep_for(20ms);
        stop = true;
        a.join();
        b.join();
    }
}

// A decode channel cannot play: OrvChannelPlay fails with ORV_ERROR_DECODE. Reading it to its end
// still fires its end sync.
TEST_F(EnginePlay, DecodeChannelsDoNotPlay) {
    const HORVCHANNEL h = Open("dec.wav", 440, 0.5, ORV_STREAM_DECODE);
    ASSERT_NE(h, 0u);
    EXPECT_FALSE(OrvChannelPlay(h, false));
    EXPECT_EQ(OrvErrorGetCode(), ORV_ERROR_DECODE);
    TSyncLog log;
    OrvChannelSetSync(h, ORV_SYNC_END, 0, LogSync, &log);
    DecodeAll(h);
    int16_t buf[64];
    // Reading after the end returns no new data. The count must still be 1 after the wait, so the
    // end sync does not fire a second time.
    OrvChannelGetData(h, buf, sizeof(buf)); // asking again after the end fires nothing new
    ASSERT_TRUE(log.WaitFor(1, 1000ms));
    std::this_thread::sleep_for(100ms);
    std::lock_guard<std::mutex> lock(log.m);
    EXPECT_EQ(log.channels.size(), 1u);
}

} // namespace
