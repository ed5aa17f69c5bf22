// URL streams against a scripted loopback server: a good ICY stream (through a PLS
// playlist) and servers that misbehave, each of which must fail within a bounded time.

#include "Engine.h"
#include "ToneAmplitude.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Suite-wide fixture: SetUpTestSuite builds the audio once in a temporary folder, starts the
// scripted server on it and initializes the engine, and every test reaches that one server through
// Url.
class NetStreamTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // mkdtemp rewrites the XXXXXX in place, so the template has to be a writable array.
        char tmpl[] = "/tmp/orvnetXXXXXX";
        sDir = mkdtemp(tmpl);
        const std::string mp3 = sDir + "/sine.mp3";
        // At 128 kbit/s, 6 s of 44100 Hz stereo sine comes to about 96000 bytes of MP3; the &&
        // chain makes the system call fail if either tool fails.
        const std::string make = "sox -n -r 44100 -c 2 " + sDir + "/sine.wav synth 6 sine 440 " +
                                 "2>/dev/null && lame --quiet -b 128 " + sDir + "/sine.wav " + mp3;
        ASSERT_EQ(std::system(make.c_str()), 0);
        // Two songs as two links of one Ogg stream, as Ogg stations send them.
        const std::string chained = sDir + "/chained.ogg";
        std::string makeOgg;
        // Link "a" is 8 s at 440 Hz and link "b" 2 s at 880 Hz, 10 s in all; each pass ends in
        // "&&" so the cat below runs only if every encode worked.
        for (const auto& [name, freq, seconds] : {std::tuple{"a", 440, 8}, {"b", 880, 2}})
            makeOgg += "sox -n -r 44100 -c 2 -b 16 " + sDir + "/" + name + ".wav synth " +
                       std::to_string(seconds) + " sine " + std::to_string(freq) +
                       " 2>/dev/null && oggenc -Q -q 4 -o " + sDir + "/" + name + ".ogg " + sDir +
                       "/" + name + ".wav && ";
        // Joining two whole Ogg files gives a chained stream whose second link starts with its own
        // headers.
        makeOgg += "cat " + sDir + "/a.ogg " + sDir + "/b.ogg > " + chained;
        ASSERT_EQ(std::system(makeOgg.c_str()), 0);
        // The shell starts the server in the background, prints its pid, then waits, so the pipe
        // stays open while the server runs; the port read after the pid must come from the
        // server's own output.
        const std::string cmd = std::string("python3 ") + NETSTREAM_SERVER + " " + mp3 + " " +
                                chained + " & echo $!; wait";
        sServer = popen(cmd.c_str(), "r");
        ASSERT_NE(sServer, nullptr);
        ASSERT_EQ(std::fscanf(sServer, "%d %d", &sPid, &sPort), 2);
        ASSERT_TRUE(OrvInit(0, 44100, 0, nullptr));
        // With a 1500 ms network timeout, each bad server in MisbehavingServersFailInBoundedTime
        // has to fail well inside its 5 s limit.
        OrvSetConfig(ORV_CONFIG_NET_TIMEOUT, 1500);
        OrvSetConfig(ORV_CONFIG_NET_PLAYLIST, 1);
    }
    static void TearDownTestSuite() {
        OrvFree();
        // The server gets SIGTERM; pclose then waits for the shell, whose wait returns once the
        // server has exited.
        if (sPid > 0) kill(sPid, SIGTERM);
        if (sServer) pclose(sServer);
        std::system(("rm -rf " + sDir).c_str());
    }
    static std::string Url(const std::string& path) {
        return "http://127.0.0.1:" + std::to_string(sPort) + path;
    }
    static inline std::string sDir;
    static inline FILE* sServer = nullptr;
    static inline int sPid = 0, sPort = 0;
};

// These are globals because the sync callbacks are captureless lambdas given nullptr as user data.
std::atomic<int> gMetas{0}, gEnds{0};

TEST_F(NetStreamTest, IcyStreamThroughPlaylistPlaysWithTitlesAndEnds) {
    std::atomic<int> statusLines{0};
    // Counts calls that bring a buffer but zero length, which the test takes as status lines
    // delivered during the create call.
    auto proc = [](const void* buf, uint32_t len, void* user) {
        if (buf && len == 0) ++*static_cast<std::atomic<int>*>(user);
    };
    const HORVCHANNEL h =
        OrvStreamCreateURL(Url("/list.pls").c_str(), 0, ORV_STREAM_STATUS, proc, &statusLines);
    ASSERT_NE(h, 0u) << OrvErrorGetCode();
    TOrvChannelInfo info{};
    ASSERT_TRUE(OrvChannelGetInfo(h, &info));
    EXPECT_EQ(info.freq, 44100u);
    EXPECT_EQ(info.chans, 2u);
    EXPECT_EQ(info.ctype, ORV_CTYPE_STREAM_MP3);
    EXPECT_GE(statusLines.load(), 1);
    const char* icy = OrvChannelGetTags(h, ORV_TAG_ICY);
    ASSERT_NE(icy, nullptr);
    bool named = false;
    // The tags are NUL-terminated strings ending with an empty one; this walks each entry.
    for (const char* p = icy; *p; p += strlen(p) + 1)
        named = named || std::string(p) == "icy-name: Loopback FM";
    EXPECT_TRUE(named);
    OrvChannelSetSync(
        h, ORV_SYNC_META, 0, [](HORVSYNC, HORVCHANNEL, uint32_t, void*) { ++gMetas; }, nullptr);
    OrvChannelSetSync(
        h, ORV_SYNC_END, 0, [](HORVSYNC, HORVCHANNEL, uint32_t, void*) { ++gEnds; }, nullptr);
    ASSERT_TRUE(OrvChannelPlay(h, false));
    const uint64_t end = OrvStreamGetFilePosition(h, ORV_FILEPOS_END);
    EXPECT_NE(end, ORV_POS_ERROR);
    // The server sends 6 s of audio at twice the playing speed: the stream ends by itself.
    bool sawLevel = false;
    // Polls every 100 ms for up to 20 s, noting along the way whether any poll saw the low 16 bits
    // of the level above 10000.
    const bool ended = WaitUntil(
        [&] {
            const uint32_t level = OrvChannelGetLevel(h);
            sawLevel = sawLevel || (level != ORV_LEVEL_ERROR && (level & 0xFFFF) > 10000);
            return OrvChannelIsActive(h) == ORV_ACTIVE_STOPPED;
        },
        std::chrono::seconds(20), std::chrono::milliseconds(100));
    EXPECT_TRUE(ended);
    EXPECT_TRUE(sawLevel); // the sine was heard
    EXPECT_GE(gMetas.load(), 1);
    const char* meta = OrvChannelGetTags(h, ORV_TAG_META);
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(std::string(meta), "StreamTitle='Second Artist - Second Song';");
    // The end sync can fire after the channel already reports stopped, so it gets up to 2 s before
    // being counted.
    WaitUntil([] { return gEnds.load() > 0; }, std::chrono::seconds(2));
    EXPECT_EQ(gEnds.load(), 1);
    EXPECT_EQ(OrvStreamGetFilePosition(h, ORV_FILEPOS_CONNECTED), 0u);
    // About 96000 bytes make up the whole MP3, so more than 90000 downloaded means nearly all of
    // it arrived.
    EXPECT_GT(OrvStreamGetFilePosition(h, ORV_FILEPOS_DOWNLOAD), 90000u);
    EXPECT_TRUE(OrvStreamFree(h));
}

// Each path is a scripted misbehaviour: only /badmeta fails with a format error, and the rest fail
// with an open error.
TEST_F(NetStreamTest, MisbehavingServersFailInBoundedTime) {
    const struct {
        const char* path;
        int32_t error;
    } cases[] = {
        {"/silent", ORV_ERROR_FILEOPEN}, {"/endless", ORV_ERROR_FILEOPEN},
        {"/huge", ORV_ERROR_FILEOPEN},   {"/badmeta", ORV_ERROR_FILEFORM},
        {"/loop", ORV_ERROR_FILEOPEN},   {"/nothing-here-404", ORV_ERROR_FILEOPEN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto t0 = Clock::now();
        EXPECT_EQ(OrvStreamCreateURL(Url(c.path).c_str(), 0, 0, nullptr, nullptr), 0u);
        EXPECT_EQ(OrvErrorGetCode(), c.error);
        EXPECT_LT(Clock::now() - t0, std::chrono::seconds(5));
    }
    // Addresses that are not web addresses are refused before any connection.
    EXPECT_EQ(OrvStreamCreateURL("file:///etc/passwd", 0, 0, nullptr, nullptr), 0u);
}

TEST_F(NetStreamTest, ConnectionDroppedMidStreamEndsTheChannel) {
    const HORVCHANNEL h = OrvStreamCreateURL(Url("/drop").c_str(), 0, 0, nullptr, nullptr);
    ASSERT_NE(h, 0u) << OrvErrorGetCode();
    ASSERT_TRUE(OrvChannelPlay(h, false));
    EXPECT_TRUE(WaitUntil([&] { return OrvChannelIsActive(h) == ORV_ACTIVE_STOPPED; },
                          std::chrono::seconds(10)));
    EXPECT_EQ(OrvStreamGetFilePosition(h, ORV_FILEPOS_CONNECTED), 0u);
    EXPECT_TRUE(OrvStreamFree(h));
}

// The headers of the second link arrive late: the stream must wait for them and go on into
// the second song, not end or fail at the change.
TEST_F(NetStreamTest, ChainedOggGoesOnIntoTheNextLink) {
    const HORVCHANNEL h =
        OrvStreamCreateURL(Url("/chained.ogg").c_str(), 0, ORV_STREAM_DECODE, nullptr, nullptr);
    ASSERT_NE(h, 0u) << OrvErrorGetCode();
    std::vector<int16_t> audio, buf(4096);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    uint32_t got = 0;
    // Each call asks for 8192 bytes (2048 frames); got is in bytes, so got / 2 is samples, and i
    // steps one stereo frame at a time, keeping only frames that are not both zero.
    while (Clock::now() < deadline &&
           (got = OrvChannelGetData(h, buf.data(), uint32_t(buf.size() * 2))) != ORV_DATA_ERROR)
        for (size_t i = 0; i + 1 < got / 2; i += 2)
            if (buf[i] || buf[i + 1]) // leave out the silence of waiting for the network
                audio.insert(audio.end(), {buf[i], buf[i + 1]});
    // The loop has to end on the data error rather than on the deadline, and the error then has to
    // report the end of the stream.
    EXPECT_EQ(got, ORV_DATA_ERROR);
    EXPECT_EQ(OrvErrorGetCode(), ORV_ERROR_ENDED);
    const size_t frames = audio.size() / 2;
    // 8 s plus 2 s of links is 441000 frames; 0.1 s allows 4410 frames either way.
    EXPECT_NEAR(double(frames) / 44100, 10.0, 0.1);
    ASSERT_GT(frames, 44100u * 2);
    // The final 44100 frames lie inside the 2 s, 880 Hz link, so 440 Hz has to be gone there.
    const int16_t* lastSecond = audio.data() + 2 * (frames - 44100);
    EXPECT_GT(ToneAmplitude(audio.data(), 44100, 0, 440), 0.4);
    EXPECT_GT(ToneAmplitude(lastSecond, 44100, 0, 880), 0.4);
    EXPECT_LT(ToneAmplitude(lastSecond, 44100, 0, 440), 0.05);
    EXPECT_TRUE(OrvStreamFree(h));
}

} // namespace
