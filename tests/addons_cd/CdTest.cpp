// The CD add-on on cue/bin images made here: two audio tracks (440 Hz for 2 s, 880 Hz for
// 3 s), with and without CD-TEXT.

#include "AddonApi.h"
#include "AudioFixtures.h"
#include "EngineTestUtil.h"
#include "PulseTestServer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The static handle exists per instantiation of T, so each pointer type does its own dlopen of the
// same library. The result is null if the library fails to load or the symbol is absent, and every
// test asserts on that.
template <typename T> T Sym(const char* name) {
    static void* lib = dlopen(ORVESSA_BIN_DIR "/orv_cd.so", RTLD_NOW | RTLD_LOCAL);
    return lib ? reinterpret_cast<T>(dlsym(lib, name)) : nullptr;
}

class CdTest : public ::testing::Test {
protected:
    // Builds raw 16-bit signed little-endian stereo at 44100 Hz: 176400 bytes per second, at half
    // volume.
    static void SetUpTestSuite() {
        dir = MakeTempFolder("orv-cd-test-");
        const std::string a = dir + "/a.raw", b = dir + "/b.raw";
        for (const auto& [file, freq, secs] :
             {std::tuple{a, "440", "2"}, std::tuple{b, "880", "3"}}) {
            const char* sox[] = {"sox",  "-n", "-r",     "44100", "-c",         "2",     "-b",
                                 "16",   "-e", "signed", "-L",    file.c_str(), "synth", secs,
                                 "sine", freq, "vol",    "0.5",   nullptr};
            ASSERT_EQ(RunProgram(sox), 0);
        }
        // libcdio reads the .bin named like the .cue, whatever its FILE line says.
        for (const char* name : {"/plain.bin", "/text.bin"}) {
            std::ofstream bin(dir + name, std::ios::binary);
            bin << std::ifstream(a, std::ios::binary).rdbuf()
                << std::ifstream(b, std::ios::binary).rdbuf();
        }
        // INDEX 01 00:02:00 places track 2 two seconds into the image, which is 352800 bytes. %T1
        // and %T2 mark where each track's CD-TEXT lines go.
        const std::string tracks = "FILE \"disc.bin\" BINARY\n"
                                   "  TRACK 01 AUDIO\n%T1"
                                   "    INDEX 01 00:00:00\n"
                                   "  TRACK 02 AUDIO\n%T2"
                                   "    INDEX 01 00:02:00\n";
        std::string plain = tracks,
                    text = "TITLE \"Album Name\"\nPERFORMER \"The Band\"\n" + tracks;
        plain.replace(plain.find("%T1"), 3, "");
        plain.replace(plain.find("%T2"), 3, "");
        text.replace(text.find("%T1"), 3, "    TITLE \"First Song\"\n");
        text.replace(text.find("%T2"), 3, "    TITLE \"Second Song\"\n    PERFORMER \"Guest\"\n");
        std::ofstream(dir + "/plain.cue") << plain;
        std::ofstream(dir + "/text.cue") << text;
        std::ofstream(dir + "/nodisc.cue") << "garbage\n";
        // The colon-separated list fixes the drive numbers. Drive 0 is text.cue, drive 1 is
        // plain.cue, drive 2 is nodisc.cue, and drive 3 does not exist.
        const std::string drives = dir + "/text.cue:" + dir + "/plain.cue:" + dir + "/nodisc.cue";
        setenv("ORVESSA_CD_DRIVES", drives.c_str(), 1);
    }
    static void TearDownTestSuite() { RemoveTree(dir); }
    static std::string dir;
};
std::string CdTest::dir;

// Counts sign changes on the left channel (even indices), two per cycle, then divides by the
// duration. For 440 Hz over 88200 frames, about 1760 crossings give 880 cycles in 2 s, which is
// 440.
double Frequency(const std::vector<int16_t>& s) {
    int c = 0;
    for (size_t i = 2; i < s.size(); i += 2)
        if ((s[i - 2] < 0) != (s[i] < 0)) ++c;
    return c / 2.0 / (s.size() / 2.0 / 44100);
}

TEST_F(CdTest, TracksAndLengths) {
    auto tracks = Sym<TOrvCdGetTracksProc>("OrvCD_GetTracks");
    auto length = Sym<TOrvCdGetTrackLengthProc>("OrvCD_GetTrackLength");
    ASSERT_TRUE(tracks && length);
    // The two images hold the same audio, so drives 0 and 1 must agree. Track indices here start
    // at 0.
    for (uint32_t drive : {0u, 1u}) {
        EXPECT_EQ(tracks(drive), 2u);
        EXPECT_EQ(length(drive, 0), 2u * 176400);
        EXPECT_EQ(length(drive, 1), 3u * 176400);
        EXPECT_EQ(length(drive, 2), uint32_t(-1));
    }
    EXPECT_EQ(tracks(2), uint32_t(-1)); // not a disc
    EXPECT_EQ(tracks(3), uint32_t(-1)); // no such drive
}

TEST_F(CdTest, CdTextAsKeyValueList) {
    auto id = Sym<TOrvCdGetIdProc>("OrvCD_GetID");
    ASSERT_TRUE(id);
    // The result is a series of NUL-terminated "KEYn=value" strings ending at an empty one. Index
    // 0 is the disc and 1 onward are tracks, and keys with no value, such as PERFORMER1, are left
    // out.
    const char* t = id(0, 4);
    ASSERT_TRUE(t);
    std::vector<std::string> entries;
    for (const char* p = t; *p; p += std::strlen(p) + 1)
        entries.push_back(p);
    const std::vector<std::string> want = {"TITLE0=Album Name", "PERFORMER0=The Band",
                                           "TITLE1=First Song", "TITLE2=Second Song",
                                           "PERFORMER2=Guest"};
    EXPECT_EQ(entries, want);
    // The plain image has no CD-TEXT, and ID kind 0 gives nothing either.
    EXPECT_EQ(id(1, 4), nullptr); // no CD-TEXT
    EXPECT_EQ(id(0, 0), nullptr);
}

TEST_F(CdTest, StreamsByDriveAndByPath) {
    auto create = Sym<TOrvCdStreamCreateProc>("OrvCD_StreamCreate");
    auto createFile = Sym<TOrvCdStreamCreateFileProc>("OrvCD_StreamCreateFile");
    ASSERT_TRUE(create && createFile);
    // Index 1 is the second track (880 Hz, 3 s), while the path's Track01 is the first (440 Hz, 2
    // s). Drive indices start at 0, and path track numbers start at 1.
    const HORVCHANNEL byDrive = create(1, 1, ORV_STREAM_DECODE);
    const HORVCHANNEL byPath =
        createFile((dir + "/plain.cue/Track01.cda").c_str(), ORV_STREAM_DECODE);
    ASSERT_NE(byDrive, 0u);
    ASSERT_NE(byPath, 0u);
    EXPECT_EQ(OrvChannelGetLength(byDrive, ORV_POS_BYTE), 3u * 176400);
    const std::vector<int16_t> two = DecodeAll(byDrive), one = DecodeAll(byPath);
    EXPECT_EQ(two.size(), 3u * 44100 * 2);
    EXPECT_EQ(one.size(), 2u * 44100 * 2);
    EXPECT_NEAR(Frequency(two), 880, 5);
    EXPECT_NEAR(Frequency(one), 440, 5);
    // Seeking into the middle of the track.
    ASSERT_TRUE(OrvChannelSetPosition(byPath, 176400, ORV_POS_BYTE));
    EXPECT_EQ(DecodeAll(byPath).size(), 44100u * 2);
    OrvStreamFree(byDrive);
    OrvStreamFree(byPath);
    // Each malformed or out-of-range track path, and one climbing out of the image, must fail to
    // open.
    for (const std::string bad :
         {"/Track00.cda", "/Track3.cda", "/TrackAB.cda", "/Track01.wav", "/../plain.cue"})
        EXPECT_EQ(createFile((dir + "/plain.cue" + bad).c_str(), ORV_STREAM_DECODE), 0u) << bad;
    EXPECT_EQ(create(0, 5, ORV_STREAM_DECODE), 0u);
    EXPECT_EQ(create(9, 0, ORV_STREAM_DECODE), 0u);
}

// The verifying reader gives exactly the image's bytes, from the start and after seeks that
// land inside a sector, across sector edges and backwards.
TEST_F(CdTest, ReaderGivesTheImageBytesExactly) {
    auto create = Sym<TOrvCdStreamCreateProc>("OrvCD_StreamCreate");
    ASSERT_TRUE(create);
    std::ifstream in(dir + "/plain.bin", std::ios::binary);
    const std::string bin((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The second track starts 2 s into the image. The image must be 882000 bytes, and 3 * 176400 =
    // 529200 is exactly 225 sectors of 2352 bytes.
    const size_t track2 = 2 * 176400; // second track's first byte in the image
    ASSERT_EQ(bin.size(), track2 + 3 * 176400);
    const HORVCHANNEL h = create(1, 1, ORV_STREAM_DECODE);
    ASSERT_NE(h, 0u);
    // Reads from the channel's current position. pos only picks the expected slice of the image,
    // and a read error leaves an empty result that cannot match.
    auto bytesFrom = [&](uint64_t pos, size_t n) {
        std::vector<char> got(n);
        const uint32_t r = OrvChannelGetData(h, got.data(), uint32_t(n));
        got.resize(r == ORV_DATA_ERROR ? 0 : r);
        return std::string(got.data(), got.size()) == bin.substr(track2 + pos, n);
    };
    std::vector<int16_t> all = DecodeAll(h);
    ASSERT_EQ(all.size() * 2, 3u * 176400);
    EXPECT_EQ(std::memcmp(all.data(), bin.data() + track2, all.size() * 2), 0);
    // The positions are 1000 bytes into sector 100, 4 bytes before sector 7, the start, the last 4
    // bytes of sector 224 (the track's last bytes), and the last sector's start. All but the first
    // move backwards.
    for (uint64_t pos : {uint64_t(2352 * 100 + 1000), uint64_t(2352 * 7 - 4), uint64_t(0),
                         uint64_t(2352 * 224 + 2348), uint64_t(3 * 176400 - 2352)}) {
        SCOPED_TRACE(pos);
        ASSERT_TRUE(OrvChannelSetPosition(h, pos, ORV_POS_BYTE));
        EXPECT_EQ(OrvChannelGetPosition(h, ORV_POS_BYTE), pos);
        // Up to three sectors are read, clamped at the track's end. For the fourth position only 4
        // bytes remain.
        EXPECT_TRUE(bytesFrom(pos, std::min<size_t>(3 * 2352, 3 * 176400 - pos)));
    }
    OrvStreamFree(h);
}

// A track without an INDEX 01 starts two seconds before the disc's first sector; only the
// sectors that exist make the stream (the verifying reader retried each missing one for a
// long time).
TEST_F(CdTest, TrackSpanIsLimitedToSectorsThatExist) {
    auto createFile = Sym<TOrvCdStreamCreateFileProc>("OrvCD_StreamCreateFile");
    ASSERT_TRUE(createFile);
    {
        std::ofstream bin(dir + "/noindex.bin", std::ios::binary);
        bin << std::ifstream(dir + "/a.raw", std::ios::binary).rdbuf();
    }
    // The cue has no INDEX line, and the image holds only the 2 s of a.raw.
    std::ofstream(dir + "/noindex.cue") << "FILE \"noindex.bin\" BINARY\n  TRACK 01 AUDIO\n";
    const HORVCHANNEL h = createFile((dir + "/noindex.cue/Track01.cda").c_str(), ORV_STREAM_DECODE);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(OrvChannelGetLength(h, ORV_POS_BYTE), 2u * 176400);
    const std::vector<int16_t> all = DecodeAll(h);
    EXPECT_EQ(all.size(), 2u * 44100 * 2);
    EXPECT_NEAR(Frequency(all), 440, 5);
    OrvStreamFree(h);
}

// The images have no door, so it never reports open, and both a 0 action and a 7 action fail.
TEST_F(CdTest, ImagesHaveNoDoor) {
    auto isOpen = Sym<TOrvCdDoorIsOpenProc>("OrvCD_DoorIsOpen");
    auto door = Sym<TOrvCdDoorProc>("OrvCD_Door");
    ASSERT_TRUE(isOpen && door);
    EXPECT_FALSE(isOpen(0));
    EXPECT_FALSE(door(0, 0));
    EXPECT_FALSE(door(0, 7));
}

// RunProgram here returns the exit status and fills out. The value 529200 is the second track's
// length in bytes.
TEST_F(CdTest, ToolListsAnImage) {
    const std::string cue = dir + "/text.cue", tool = ORVESSA_BIN_DIR "/orvessa-tool";
    std::string out;
    const char* argv[] = {tool.c_str(), "cd", cue.c_str(), nullptr};
    ASSERT_EQ(RunProgram(argv, &out), 0) << out;
    for (const char* want : {"\"TITLE0\": \"Album Name\"", "\"PERFORMER2\": \"Guest\"",
                             "\"bytes\": 529200", "\"title\": \"Second Song\""})
        EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
    const std::string bad = dir + "/nodisc.cue";
    const char* argv2[] = {tool.c_str(), "cd", bad.c_str(), nullptr};
    // The unparseable image must make the tool exit with status 1.
    EXPECT_EQ(RunProgram(argv2, &out), 1);
}

} // namespace

namespace {
// A listing reads the table of contents and CD-TEXT once: what is asked right after the
// track count comes from that read, even when the drive can no longer be opened.
TEST_F(CdTest, ListingReadsTheDiscOnce) {
    auto tracks = Sym<TOrvCdGetTracksProc>("OrvCD_GetTracks");
    auto length = Sym<TOrvCdGetTrackLengthProc>("OrvCD_GetTrackLength");
    auto id = Sym<TOrvCdGetIdProc>("OrvCD_GetID");
    ASSERT_TRUE(tracks && length && id);
    ASSERT_EQ(tracks(0), 2u);
    const std::string cue = dir + "/text.cue", away = dir + "/text.cue.away";
    // Moving the cue away means a fresh read would fail, so answers that still arrive must come
    // from the read done by the count.
    ASSERT_EQ(std::rename(cue.c_str(), away.c_str()), 0);
    EXPECT_EQ(length(0, 0), 2u * 176400);
    EXPECT_EQ(length(0, 1), 3u * 176400);
    const char* t = id(0, 4);
    // t points at the first entry, so only "TITLE0=Album Name" is compared.
    EXPECT_TRUE(t && std::strcmp(t, "TITLE0=Album Name") == 0);
    // A new count looks at the drive again.
    EXPECT_EQ(tracks(0), uint32_t(-1));
    // Putting the cue back restores drive 0 for the other tests, which need it to open.
    ASSERT_EQ(std::rename(away.c_str(), cue.c_str()), 0);
    EXPECT_EQ(tracks(0), 2u);
}
} // namespace
