// The MIDI add-on with a hand-written song: one A4 note of half a second.

#include "AddonApi.h"
#include "AudioFixtures.h"
#include "PulseTestServer.h"

#include <cmath>
#include <dlfcn.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct TMidiApi {
    TOrvMidiStreamCreateFileProc Create = nullptr;
    TOrvMidiFontInitProc FontInit = nullptr;
    TOrvMidiStreamSetFontsProc SetFonts = nullptr;
};
// Loads the add-on once, on the first call, and caches the entry points. If the library or a
// symbol is missing, the pointer stays null, and each test asserts on the ones it needs before
// calling them.
const TMidiApi& Api() {
    static TMidiApi a = [] {
        TMidiApi r;
        if (void* lib = dlopen(ORVESSA_BIN_DIR "/orv_midi.so", RTLD_NOW | RTLD_LOCAL)) {
            r.Create = reinterpret_cast<TOrvMidiStreamCreateFileProc>(
                dlsym(lib, "OrvMIDI_StreamCreateFile"));
            r.FontInit = reinterpret_cast<TOrvMidiFontInitProc>(dlsym(lib, "OrvMIDI_FontInit"));
            r.SetFonts =
                reinterpret_cast<TOrvMidiStreamSetFontsProc>(dlsym(lib, "OrvMIDI_StreamSetFonts"));
        }
        return r;
    }();
    return a;
}

// Format 0, 480 ticks per quarter at the default 120 BPM: note 69 for 480 ticks (0.5 s).
std::vector<uint8_t> OneNoteSong() {
    const std::vector<uint8_t> track = {0x00, 0xC0, 0x00,         // piano
                                        0x00, 0x90, 69,   100,    // note on
                                        0x83, 0x60, 0x80, 69,  0, // 480 ticks: off
                                        0x00, 0xFF, 0x2F, 0x00};  // end of track
    // The track length goes into the last header byte alone, which holds only while the track
    // stays under 256 bytes.
    std::vector<uint8_t> f = {'M', 'T',  'h',  'd', 0,   0,   0,   6, 0, 0, 0,
                              1,   0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, uint8_t(track.size())};
    for (uint8_t b : track)
        f.push_back(b);
    return f;
}

// Pulls decoded data until the channel reports an error or returns nothing. The size argument and
// the returned count are in bytes, so 4096 samples are asked for as 8192 bytes and got/2 samples
// are kept.
std::vector<int16_t> Render(HORVCHANNEL h) {
    std::vector<int16_t> all, buf(4096);
    for (;;) {
        const uint32_t got = OrvChannelGetData(h, buf.data(), uint32_t(buf.size() * 2));
        // Stops past 960000 samples, which is 10 s of stereo at 48 kHz, so a stream that never
        // ends cannot hang the test.
        if (got == ORV_DATA_ERROR || got == 0 || all.size() > 10 * 48000 * 2) break;
        all.insert(all.end(), buf.begin(), buf.begin() + got / 2);
    }
    return all;
}

// Zero crossings of the left channel per second over [from, to) frames.
double Frequency(const std::vector<int16_t>& s, uint32_t rate, size_t from, size_t to) {
    int crossings = 0;
    // Interleaved stereo: frame i's left sample sits at index 2*i, and the loop stops at the end
    // of the data even if 'to' lies past it.
    for (size_t i = from + 1; i < to && 2 * i < s.size(); ++i)
        if ((s[2 * (i - 1)] < 0) != (s[2 * i] < 0)) ++crossings;
    // A sine crosses zero twice per cycle. For example, 264 crossings over 0.3 s give 264 / 2 /
    // 0.3 = 440 Hz.
    return crossings / 2.0 / (double(to - from) / rate);
}

int Peak(const std::vector<int16_t>& s) {
    int p = 0;
    // Widening to int before abs keeps -32768 from overflowing.
    for (int16_t v : s)
        p = std::max(p, std::abs(int(v)));
    return p;
}

const char* kFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// First in the file: the default comes from Plugins/ only until fonts are set.
TEST(Midi, DefaultFontFromThePluginsFolder) {
    ASSERT_TRUE(Api().Create);
    const std::string plugins = ORVESSA_BIN_DIR "/Plugins", link = plugins + "/gm.sf2";
    // mkdir fails harmlessly if the folder exists; unlink removes a leftover link, so symlink does
    // not fail on an existing name.
    mkdir(plugins.c_str(), 0755);
    unlink(link.c_str());
    ASSERT_EQ(symlink(kFont, link.c_str()), 0);
    const std::vector<uint8_t> song = OneNoteSong();
    // With true, the song is passed as a buffer with offset and length; the later file test passes
    // false and a path.
    const HORVCHANNEL h = Api().Create(true, song.data(), 0, song.size(), ORV_STREAM_DECODE, 44100);
    ASSERT_NE(h, 0u);
    EXPECT_GT(Peak(Render(h)), 1000);
    OrvStreamFree(h);
    unlink(link.c_str());
}

TEST(Midi, RendersAtTheRequestedRateWithAFontOnTheChannel) {
    ASSERT_TRUE(Api().Create && Api().FontInit && Api().SetFonts);
    const std::vector<uint8_t> song = OneNoteSong();
    // Returns 0 when the font cannot be loaded.
    const uint32_t font = Api().FontInit(kFont, 0);
    ASSERT_NE(font, 0u) << "install timgm6mb-soundfont";
    for (uint32_t rate : {44100u, 48000u}) {
        SCOPED_TRACE(rate);
        const HORVCHANNEL h =
            Api().Create(true, song.data(), 0, song.size(), ORV_STREAM_DECODE, rate);
        ASSERT_NE(h, 0u);
        TOrvChannelInfo info{};
        ASSERT_TRUE(OrvChannelGetInfo(h, &info));
        EXPECT_EQ(info.freq, rate);
        EXPECT_EQ(info.chans, 2u);
        ASSERT_TRUE(Api().SetFonts(h, &font, 1));
        const std::vector<int16_t> pcm = Render(h);
        // The song ends after the note and its release: never endless.
        EXPECT_GT(pcm.size() / 2.0 / rate, 0.5);
        EXPECT_LT(pcm.size() / 2.0 / rate, 5.0);
        EXPECT_GT(Peak(pcm), 1000);
        // Measured from 0.1 s to 0.4 s, well inside the half-second note, away from its attack and
        // release.
        EXPECT_NEAR(Frequency(pcm, rate, rate / 10, rate * 4 / 10), 440, 25);
        OrvStreamFree(h);
    }
}

TEST(Midi, SilentWithoutFontsButPlays) {
    ASSERT_TRUE(Api().Create);
    // Channel handle 0 addresses the default fonts; an empty list leaves the default with none.
    ASSERT_TRUE(Api().SetFonts(0, nullptr, 0)); // no default font
    const std::vector<uint8_t> song = OneNoteSong();
    const HORVCHANNEL h = Api().Create(true, song.data(), 0, song.size(), ORV_STREAM_DECODE, 44100);
    ASSERT_NE(h, 0u);
    const std::vector<int16_t> pcm = Render(h);
    // 11025 interleaved samples, about an eighth of a second of stereo: the song still runs even
    // though nothing is heard.
    EXPECT_GT(pcm.size(), 44100u / 4);
    EXPECT_LE(Peak(pcm), 2); // dither at most
    OrvStreamFree(h);
}

TEST(Midi, DefaultFontAndRmidFromAFile) {
    ASSERT_TRUE(Api().Create);
    const uint32_t font = Api().FontInit(kFont, 0);
    ASSERT_NE(font, 0u);
    // Sets a default font instead of setting fonts on the channel, which the Create from a path
    // relies on.
    ASSERT_TRUE(Api().SetFonts(0, &font, 1));
    const std::string dir = MakeTempFolder("orv-midi-test-");
    std::vector<uint8_t> smf = OneNoteSong();
    // RIFF chunks are padded to an even length.
    if (smf.size() % 2) smf.push_back(0);
    std::vector<uint8_t> rmid = {
        'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a', uint8_t(smf.size()),
        0,   0,   0};
    rmid.insert(rmid.end(), smf.begin(), smf.end());
    // Only the low byte of the RIFF size is filled in, which is enough for a file this small.
    rmid[4] = uint8_t(rmid.size() - 8);
    const std::string path = dir + "/song.rmi";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(rmid.data()), std::streamsize(rmid.size()));
    const HORVCHANNEL h = Api().Create(false, path.c_str(), 0, 0, ORV_STREAM_DECODE, 44100);
    ASSERT_NE(h, 0u);
    EXPECT_GT(Peak(Render(h)), 1000);
    OrvStreamFree(h);
    RemoveTree(dir);
    // Clears the default font again, so later tests start with none.
    Api().SetFonts(0, nullptr, 0);
}

TEST(Midi, RefusesWhatIsNotMidi) {
    ASSERT_TRUE(Api().Create && Api().FontInit);
    const std::vector<uint8_t> bad[] = {
        {'M', 'T', 'h', 'd'},
        {'R', 'I', 'F', 'F', 8, 0, 0, 0, 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a', 0xFF, 0xFF, 0, 0},
        {'O', 'g', 'g', 'S', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& b : bad)
        EXPECT_EQ(Api().Create(true, b.data(), 0, b.size(), ORV_STREAM_DECODE, 44100), 0u);
    EXPECT_EQ(Api().Create(false, "/no/such/file.mid", 0, 0, ORV_STREAM_DECODE, 44100), 0u);
    EXPECT_EQ(Api().FontInit("/no/such/font.sf2", 0), 0u);
    const uint32_t unknownFont = 999999;
    // A font handle that FontInit never returned is refused.
    EXPECT_FALSE(Api().SetFonts(0, &unknownFont, 1));
}

} // namespace
