// URL streams from a real Icecast server on loopback, fed a tone by ffmpeg: the stream plays
// on the null device with the station's headers and without gaps, titles set on the server
// arrive through the meta sync in order, losing the server ends the channel instead of
// hanging it, and an https address with an untrusted certificate is refused.

#include "Engine.h"
#include "IcecastServer.h"
#include "ToneAmplitude.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// "key: value\0...\0\0" -> key (lower case) -> value; lines without a colon are skipped.
std::map<std::string, std::string> TagMap(const char* list) {
    std::map<std::string, std::string> out;
    for (const char* p = list; p && *p; p += std::strlen(p) + 1) {
        const std::string line = p;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string key = line.substr(0, colon), value = line.substr(colon + 1);
        for (char& c : key)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        value.erase(0, value.find_first_not_of(' '));
        out[key] = value;
    }
    return out;
}

class IcecastStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = TIcecastServer::Missing();
        if (!missing.empty()) GTEST_SKIP() << missing;
        ASSERT_TRUE(OrvInit(0, 44100, 0, nullptr));
        fInited = true;
    }
    void TearDown() override {
        if (fInited) OrvFree();
        fIce.Stop();
    }
    // Waits until the playing channel is heard (it has left the initial silence).
    static bool WaitHeard(HORVCHANNEL h, std::chrono::milliseconds limit) {
        return WaitUntil(
            [h] {
                const uint32_t level = OrvChannelGetLevel(h);
                return level != ORV_LEVEL_ERROR && (level & 0xFFFF) > 3000;
            },
            limit, 20ms);
    }
    // What is being heard: each channel carries its own sine and not the other's.
    static void ExpectTonePerChannel(HORVCHANNEL h) {
        std::vector<int16_t> pcm(2 * 4096);
        const uint32_t bytes = uint32_t(pcm.size() * 2);
        ASSERT_EQ(OrvChannelGetData(h, pcm.data(), bytes), bytes);
        const struct {
            int channel;
            double own, other;
        } channels[] = {{0, TIcecastServer::kLeftHz, TIcecastServer::kRightHz},
                        {1, TIcecastServer::kRightHz, TIcecastServer::kLeftHz}};
        for (const auto& c : channels) {
            SCOPED_TRACE(c.channel);
            EXPECT_NEAR(ToneAmplitude(pcm.data(), pcm.size() / 2, c.channel, c.own), 0.5, 0.05);
            EXPECT_LT(ToneAmplitude(pcm.data(), pcm.size() / 2, c.channel, c.other), 0.02);
        }
    }

    TIcecastServer fIce;
    bool fInited = false;
};

TEST_F(IcecastStreamTest, PlaysTheToneWithTheStationHeaders) {
    ASSERT_TRUE(fIce.Start()) << fIce.Error();
    const HORVCHANNEL h = OrvStreamCreateURL(fIce.MountUrl().c_str(), 0, 0, nullptr, nullptr);
    ASSERT_NE(h, 0u) << OrvErrorGetCode();
    TOrvChannelInfo info{};
    ASSERT_TRUE(OrvChannelGetInfo(h, &info));
    EXPECT_EQ(info.freq, 44100u);
    EXPECT_EQ(info.chans, 2u);
    EXPECT_EQ(info.ctype, ORV_CTYPE_STREAM_MP3);

    auto icy = TagMap(OrvChannelGetTags(h, ORV_TAG_ICY));
    EXPECT_EQ(icy["icy-name"], TIcecastServer::kStationName);
    EXPECT_EQ(icy["icy-genre"], TIcecastServer::kGenre);
    EXPECT_EQ(icy["icy-description"], TIcecastServer::kDescription);
    EXPECT_GT(std::atoi(icy["icy-metaint"].c_str()), 0); // the titles come interleaved
    const char* http = OrvChannelGetTags(h, ORV_TAG_HTTP);
    ASSERT_NE(http, nullptr);
    EXPECT_EQ(std::string(http).rfind("HTTP/1.0 200", 0), 0u) << http;
    EXPECT_EQ(TagMap(http)["content-type"], "audio/mpeg");

    ASSERT_TRUE(OrvChannelPlay(h, false));
    ASSERT_TRUE(WaitHeard(h, 5s));
    // The data request covers the last 4096 frames heard: let them all come after the
    // first sound (twice that, to be clear of the fade-in of the first frames).
    const uint64_t heardAt = OrvChannelGetPosition(h, ORV_POS_BYTE);
    ASSERT_TRUE(WaitUntil(
        [&] { return OrvChannelGetPosition(h, ORV_POS_BYTE) >= heardAt + 2 * 4096 * 4; }, 5s));
    ExpectTonePerChannel(h);
    EXPECT_EQ(OrvChannelIsActive(h), ORV_ACTIVE_PLAYING);
    EXPECT_EQ(OrvStreamGetFilePosition(h, ORV_FILEPOS_CONNECTED), 1u);
    EXPECT_TRUE(OrvStreamFree(h));
}

// Joined as the station starts, so the server has banked little: the stream must still play
// without a gap, silence coming only when nothing has arrived. The Ogg stream runs at about
// 4 KB/s, so a few seconds of audio are a few KB.
TEST_F(IcecastStreamTest, HealthyStreamPlaysWithoutGaps) {
    const struct {
        const char* name;
        TIcecastFormat format;
        uint32_t ctype;
    } cases[] = {{"mp3", TIcecastFormat::Mp3, ORV_CTYPE_STREAM_MP3},
                 {"ogg", TIcecastFormat::Ogg, ORV_CTYPE_STREAM_OGG}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(fIce.Start({.format = c.format})) << fIce.Error();
        const HORVCHANNEL h = OrvStreamCreateURL(fIce.MountUrl().c_str(), 0, 0, nullptr, nullptr);
        ASSERT_NE(h, 0u) << OrvErrorGetCode();
        TOrvChannelInfo info{};
        ASSERT_TRUE(OrvChannelGetInfo(h, &info));
        EXPECT_EQ(info.ctype, c.ctype);
        ASSERT_TRUE(OrvChannelPlay(h, false));
        ASSERT_TRUE(WaitHeard(h, 5s));
        std::vector<int> quietAtMs;
        const auto t0 = Clock::now();
        while (Clock::now() - t0 < 7s) {
            std::this_thread::sleep_for(50ms);
            if ((OrvChannelGetLevel(h) & 0xFFFF) < 3000)
                quietAtMs.push_back(int((Clock::now() - t0) / 1ms));
        }
        EXPECT_EQ(quietAtMs, std::vector<int>{}) << "silent moments (ms after the first sound)";
        ExpectTonePerChannel(h);
        EXPECT_TRUE(OrvStreamFree(h));
        fIce.Stop();
    }
}

struct TMetaLog {
    std::mutex Mutex;
    std::condition_variable Cv;
    std::vector<std::string> Seen; // the META tag at each sync
};

std::string Block(const std::string& title) {
    return "StreamTitle='" + title + "';";
}

// Tuning in mid-song gives that song's title; later songs come through the meta sync, once
// each and in order. A quote inside a title ("Don't") must not cut it short.
TEST_F(IcecastStreamTest, TitlesArriveThroughTheMetaSyncInOrder) {
    const std::string onAir = "First Artist - Don't Stop";
    const std::string next[] = {"Second Artist - Encore", "Third Artist - Finale"};
    ASSERT_TRUE(fIce.Start()) << fIce.Error();
    ASSERT_TRUE(fIce.SetTitle(onAir)) << fIce.Error();
    const HORVCHANNEL h = OrvStreamCreateURL(fIce.MountUrl().c_str(), 0, 0, nullptr, nullptr);
    ASSERT_NE(h, 0u) << OrvErrorGetCode();
    TMetaLog log;
    ASSERT_NE(OrvChannelSetSync(
                  h, ORV_SYNC_META, 0,
                  [](HORVSYNC, HORVCHANNEL ch, uint32_t, void* user) {
                      auto* l = static_cast<TMetaLog*>(user);
                      const char* meta = OrvChannelGetTags(ch, ORV_TAG_META);
                      std::lock_guard<std::mutex> lock(l->Mutex);
                      l->Seen.push_back(meta ? meta : "");
                      l->Cv.notify_all();
                  },
                  &log),
              0u);
    ASSERT_TRUE(OrvChannelPlay(h, false));
    // The song on air: in the tag at once, or through the first sync.
    const bool tunedIn = WaitUntil(
        [&] {
            const char* meta = OrvChannelGetTags(h, ORV_TAG_META);
            return meta && meta == Block(onAir);
        },
        5s, 20ms);
    EXPECT_TRUE(tunedIn) << "the title on air never arrived";
    for (const auto& title : next) {
        ASSERT_TRUE(fIce.SetTitle(title)) << fIce.Error();
        std::unique_lock<std::mutex> lock(log.Mutex);
        EXPECT_TRUE(log.Cv.wait_for(
            lock, 10s, [&] { return !log.Seen.empty() && log.Seen.back() == Block(title); }))
            << "no meta sync for " << title;
    }
    std::vector<std::string> changes; // what the syncs saw after tuning in
    {
        std::lock_guard<std::mutex> lock(log.Mutex);
        for (const auto& m : log.Seen)
            if (m != Block(onAir)) changes.push_back(m);
    }
    EXPECT_EQ(changes, (std::vector<std::string>{Block(next[0]), Block(next[1])}));
    EXPECT_STREQ(OrvChannelGetTags(h, ORV_TAG_META), Block(next[1]).c_str());
    EXPECT_EQ(OrvChannelIsActive(h), ORV_ACTIVE_PLAYING);
    EXPECT_TRUE(OrvStreamFree(h));
}

// The server is killed (the connection closes), frozen (it stays open and silent) or loses
// its source (it drops the mount): each time the channel plays what it has, then ends with
// its end sync, and frees at once.
TEST_F(IcecastStreamTest, LosingTheServerEndsTheChannel) {
    const struct {
        const char* name;
        int signal; // to the server; 0: the source stops instead
    } cases[] = {{"killed", SIGKILL}, {"frozen", SIGSTOP}, {"source gone", 0}};
    OrvSetConfig(ORV_CONFIG_NET_TIMEOUT, 2000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(fIce.Start()) << fIce.Error();
        const HORVCHANNEL h = OrvStreamCreateURL(fIce.MountUrl().c_str(), 0, 0, nullptr, nullptr);
        ASSERT_NE(h, 0u) << OrvErrorGetCode();
        std::atomic<int> ends{0};
        OrvChannelSetSync(
            h, ORV_SYNC_END, 0,
            [](HORVSYNC, HORVCHANNEL, uint32_t, void* user) {
                ++*static_cast<std::atomic<int>*>(user);
            },
            &ends);
        ASSERT_TRUE(OrvChannelPlay(h, false));
        ASSERT_TRUE(WaitHeard(h, 5s));
        if (c.signal)
            fIce.SignalServer(c.signal);
        else
            fIce.StopSource();
        // Bounded by the audio still buffered (a second or two, joined as the station
        // started) or the 2 s stall limit; far more means a hang.
        EXPECT_TRUE(
            WaitUntil([&] { return OrvChannelIsActive(h) == ORV_ACTIVE_STOPPED; }, 20s, 50ms))
            << "still going 20 s after";
        WaitUntil([&] { return ends > 0; }, 2s, 20ms);
        EXPECT_EQ(ends.load(), 1);
        EXPECT_EQ(OrvStreamGetFilePosition(h, ORV_FILEPOS_CONNECTED), 0u);
        // Everything that arrived was played.
        EXPECT_EQ(OrvStreamGetFilePosition(h, ORV_FILEPOS_CURRENT),
                  OrvStreamGetFilePosition(h, ORV_FILEPOS_DOWNLOAD));
        const auto t0 = Clock::now();
        EXPECT_TRUE(OrvStreamFree(h));
        EXPECT_LT(Clock::now() - t0, 1s);
        fIce.Stop();
    }
}

// The server's certificate is its own, signed by no authority the system trusts: its https
// address is refused at once, though the server speaks TLS and the same stream plays over
// http.
TEST_F(IcecastStreamTest, HttpsWithAnUntrustedCertificateIsRefused) {
    ASSERT_TRUE(fIce.Start({.tls = true})) << fIce.Error();
    const auto t0 = Clock::now();
    EXPECT_EQ(
        OrvStreamCreateURL(fIce.TlsMountUrl().c_str(), 0, ORV_STREAM_DECODE, nullptr, nullptr), 0u);
    EXPECT_EQ(OrvErrorGetCode(), ORV_ERROR_FILEOPEN);
    EXPECT_LT(Clock::now() - t0, 3s);
    const HORVCHANNEL h =
        OrvStreamCreateURL(fIce.MountUrl().c_str(), 0, ORV_STREAM_DECODE, nullptr, nullptr);
    EXPECT_NE(h, 0u) << OrvErrorGetCode();
    OrvStreamFree(h);
}

} // namespace
