// The MIDI add-on and its song parser, with songs written here: their tempo maps give the
// lengths, and a soundfont makes their notes recognisable after a seek.

#include "AddonApi.h"
#include "AudioFixtures.h"
#include "MidiSong.h"
#include "PulseTestServer.h"

#include <cmath>
#include <dlfcn.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Entry points of orv_midi.so, each null when the library or the symbol is missing; each test
// asserts the members it uses.
struct TMidiApi {
    TOrvMidiStreamCreateFileProc Create = nullptr;
    TOrvMidiFontInitProc FontInit = nullptr;
    TOrvMidiStreamSetFontsProc SetFonts = nullptr;
};
// Opened once per process on first use, with the handle kept open so the pointers stay valid.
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
    // The 0x83 0x60 delta is a variable-length quantity: (0x03 << 7) + 0x60 = 384 + 96 = 480
    // ticks.
    const std::vector<uint8_t> track = {0x00, 0xC0, 0x00,         // piano
                                        0x00, 0x90, 69,   100,    // note on
                                        0x83, 0x60, 0x80, 69,  0, // 480 ticks: off
                                        0x00, 0xFF, 0x2F, 0x00};  // end of track
    // Header: length 6, format 0, one track, division 0x01E0 = 480; the track length is written as
    // a single low byte, enough for this 16-byte track.
    std::vector<uint8_t> f = {'M', 'T',  'h',  'd', 0,   0,   0,   6, 0, 0, 0,
                              1,   0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, uint8_t(track.size())};
    for (uint8_t b : track)
        f.push_back(b);
    return f;
}

// Collects interleaved 16-bit stereo samples until an error, an empty read, or more than 960000
// samples (10 s at 48 kHz), so a stream that never ends still returns.
std::vector<int16_t> Render(HORVCHANNEL h) {
    std::vector<int16_t> all, buf(4096);
    for (;;) {
        const uint32_t got = OrvChannelGetData(h, buf.data(), uint32_t(buf.size() * 2));
        if (got == ORV_DATA_ERROR || got == 0 || all.size() > 10 * 48000 * 2) break;
        // got counts bytes, so it is halved to get the number of samples.
        all.insert(all.end(), buf.begin(), buf.begin() + got / 2);
    }
    return all;
}

// Power of one frequency in frames [from, from + count) of a stereo block (Goertzel).
double ToneLevel(const std::vector<int16_t>& s, uint32_t rate, size_t from, size_t count,
                 double freq) {
    // Goertzel coefficient c = 2cos(2πf/rate); for 440 Hz at 44100 Hz, w ≈ 0.0627.
    const double w = 2 * M_PI * freq / rate, c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < from + count && 2 * i + 1 < s.size(); ++i) {
        // Left and right are summed into mono, scaled so that full scale on both channels gives
        // about 1.
        const double x = (s[2 * i] + s[2 * i + 1]) / 65536.0;
        const double s0 = x + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Squared magnitude at freq divided by count², so the tests compare two frequencies over the
    // same frames on one scale.
    return (s1 * s1 + s2 * s2 - c * s1 * s2) / double(count * count);
}

int Peak(const std::vector<int16_t>& s) {
    int p = 0;
    for (int16_t v : s)
        p = std::max(p, std::abs(int(v)));
    return p;
}

// System soundfont path; FontInit returns 0 when it is absent, which the tests that load it assert
// against.
const char* kFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// First in the file: the default comes from Plugins/ only until fonts are set.
TEST(Midi, DefaultFontFromThePluginsFolder) {
    ASSERT_TRUE(Api().Create);
    const std::string plugins = ORVESSA_BIN_DIR "/Plugins", link = plugins + "/gm.sf2";
    // The result is ignored because the folder may already exist; only symlink is checked.
    mkdir(plugins.c_str(), 0755);
    // Clears a link left behind by an earlier run, which would make symlink fail.
    unlink(link.c_str());
    ASSERT_EQ(symlink(kFont, link.c_str()), 0);
    const std::vector<uint8_t> song = OneNoteSong();
    // true selects a song in memory given as pointer and length; DefaultFontAndRmidFromAFile
    // passes false with a path instead.
    const HORVCHANNEL h = Api().Create(true, song.data(), 0, song.size(), ORV_STREAM_DECODE, 44100);
    ASSERT_NE(h, 0u);
    // Output above a peak of 1000 shows the linked font produced sound; without fonts the output
    // stays within 2 (see SilentWithoutFontsButPlays).
    EXPECT_GT(Peak(Render(h)), 1000);
    OrvStreamFree(h);
    // The link is removed so the later tests start with no default from Plugins/.
    unlink(link.c_str());
}

TEST(Midi, RendersAtTheRequestedRateWithAFontOnTheChannel) {
    ASSERT_TRUE(Api().Create && Api().FontInit && Api().SetFonts);
    const std::vector<uint8_t> song = OneNoteSong();
    const uint32_t font = Api().FontInit(kFont, 0);
    ASSERT_NE(font, 0u) << "install timgm6mb-soundfont";
    // The channel must report each requested rate and two channels, whichever font is later set on
    // it.
    for (uint32_t rate : {44100u, 48000u}) {
        SCOPED_TRACE(rate);
        const HORVCHANNEL h =
            Api().Create(true, song.data(), 0, song.size(), ORV_STREAM_DECODE, rate);
        ASSERT_NE(h, 0u);
        TOrvChannelInfo info{};
        ASSERT_TRUE(OrvChannelGetInfo(h, &info));
        EXPECT_EQ(info.freq, rate);
        EXPECT_EQ(info.chans, 2u);
        // The font is set on this channel after creation, not as the default.
        ASSERT_TRUE(Api().SetFonts(h, &font, 1));
        const std::vector<int16_t> pcm = Render(h);
        // The song ends after the note and its release: never endless.
        EXPECT_GT(pcm.size() / 2.0 / rate, 0.5);
        EXPECT_LT(pcm.size() / 2.0 / rate, 5.0);
        EXPECT_GT(Peak(pcm), 1000);
        // The window runs from 0.1 s for 0.25 s; 466 Hz, a semitone above A4, must be at least 20
        // times weaker than 440 Hz.
        EXPECT_GT(ToneLevel(pcm, rate, rate / 10, rate / 4, 440),
                  20 * ToneLevel(pcm, rate, rate / 10, rate / 4, 466));
        OrvStreamFree(h);
    }
}

TEST(Midi, SilentWithoutFontsButPlays) {
    ASSERT_TRUE(Api().Create);
    // Handle 0 sets the default fonts; an empty list leaves new channels without any.
    ASSERT_TRUE(Api().SetFonts(0, nullptr, 0)); // no default font
    const std::vector<uint8_t> song = OneNoteSong();
    const HORVCHANNEL h = Api().Create(true, song.data(), 0, song.size(), ORV_STREAM_DECODE, 44100);
    ASSERT_NE(h, 0u);
    const std::vector<int16_t> pcm = Render(h);
    // 44100 / 4 = 11025 samples, 0.125 s of stereo: the song still runs its length while it is
    // silent.
    EXPECT_GT(pcm.size(), 44100u / 4);
    // Peak limit of 2 leaves room for dither.
    EXPECT_LE(Peak(pcm), 2); // dither at most
    OrvStreamFree(h);
}

TEST(Midi, DefaultFontAndRmidFromAFile) {
    ASSERT_TRUE(Api().Create);
    const uint32_t font = Api().FontInit(kFont, 0);
    ASSERT_NE(font, 0u);
    ASSERT_TRUE(Api().SetFonts(0, &font, 1));
    const std::string dir = MakeTempFolder("orv-midi-test-");
    std::vector<uint8_t> smf = OneNoteSong();
    // RIFF chunks are padded to an even length, so an odd song would get a pad byte.
    if (smf.size() % 2) smf.push_back(0);
    // The data chunk size is one low byte, enough for this song; the RIFF size at offset 4 is
    // filled in below.
    std::vector<uint8_t> rmid = {
        'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a', uint8_t(smf.size()),
        0,   0,   0};
    rmid.insert(rmid.end(), smf.begin(), smf.end());
    // The RIFF size counts everything after its first 8 bytes: here 20 + 38 − 8 = 50.
    rmid[4] = uint8_t(rmid.size() - 8);
    const std::string path = dir + "/song.rmi";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(rmid.data()), std::streamsize(rmid.size()));
    const HORVCHANNEL h = Api().Create(false, path.c_str(), 0, 0, ORV_STREAM_DECODE, 44100);
    ASSERT_NE(h, 0u);
    EXPECT_GT(Peak(Render(h)), 1000);
    OrvStreamFree(h);
    RemoveTree(dir);
    // Clears the default again so later tests do not inherit this font.
    Api().SetFonts(0, nullptr, 0);
}

TEST(Midi, RefusesWhatIsNotMidi) {
    ASSERT_TRUE(Api().Create && Api().FontInit);
    // A bare header tag, an RMID whose data chunk claims 0xFFFF bytes but holds none, and an Ogg
    // page start must all be refused.
    const std::vector<uint8_t> bad[] = {
        {'M', 'T', 'h', 'd'},
        {'R', 'I', 'F', 'F', 8, 0, 0, 0, 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a', 0xFF, 0xFF, 0, 0},
        {'O', 'g', 'g', 'S', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& b : bad)
        EXPECT_EQ(Api().Create(true, b.data(), 0, b.size(), ORV_STREAM_DECODE, 44100), 0u);
    EXPECT_EQ(Api().Create(false, "/no/such/file.mid", 0, 0, ORV_STREAM_DECODE, 44100), 0u);
    EXPECT_EQ(Api().FontInit("/no/such/font.sf2", 0), 0u);
    // An id that FontInit never returned makes SetFonts fail.
    const uint32_t unknownFont = 999999;
    EXPECT_FALSE(Api().SetFonts(0, &unknownFont, 1));
}

} // namespace

// ---- songs with tempo maps ----

struct TEv {
    // Track turns successive ticks into deltas by unsigned subtraction, so events must be listed
    // in non-decreasing tick order.
    uint32_t fTick; // absolute
    std::vector<uint8_t> fBytes;
};

// Standard MIDI variable-length quantity: 7 bits per byte, most significant first, with 0x80 set
// on every byte but the last; 480 gives 0x83 0x60.
std::vector<uint8_t> Vlq(uint32_t v) {
    std::vector<uint8_t> out = {uint8_t(v & 0x7F)};
    while (v >>= 7)
        out.insert(out.begin(), uint8_t(0x80 | (v & 0x7F)));
    return out;
}

// A track chunk of these events (in order), ended at `endTick`; `claim` overrides the length.
std::vector<uint8_t> Track(const std::vector<TEv>& evs, uint32_t endTick, uint32_t claim = 0) {
    std::vector<uint8_t> body;
    uint32_t tick = 0;
    for (const TEv& e : evs) {
        const std::vector<uint8_t> d = Vlq(e.fTick - tick);
        body.insert(body.end(), d.begin(), d.end());
        body.insert(body.end(), e.fBytes.begin(), e.fBytes.end());
        tick = e.fTick;
    }
    // UINT32_MAX leaves out the end-of-track event, for tracks that stop without one.
    if (endTick != UINT32_MAX) {
        const std::vector<uint8_t> d = Vlq(endTick - tick);
        body.insert(body.end(), d.begin(), d.end());
        body.insert(body.end(), {0xFF, 0x2F, 0x00});
    }
    // claim 0 writes the true body length; any other value is written as it is, even when it
    // exceeds the bytes that follow.
    const uint32_t n = claim ? claim : uint32_t(body.size());
    std::vector<uint8_t> t = {
        'M', 'T', 'r', 'k', uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
    t.insert(t.end(), body.begin(), body.end());
    return t;
}

// Header chunk of length 6 followed by the tracks as given; only the low byte of format is
// written, and the track count is cut to 16 bits.
std::vector<uint8_t> Smf(uint16_t format, uint16_t division,
                         const std::vector<std::vector<uint8_t>>& tracks) {
    std::vector<uint8_t> f = {'M',
                              'T',
                              'h',
                              'd',
                              0,
                              0,
                              0,
                              6,
                              0,
                              uint8_t(format),
                              uint8_t(tracks.size() >> 8),
                              uint8_t(tracks.size()),
                              uint8_t(division >> 8),
                              uint8_t(division)};
    for (const auto& t : tracks)
        f.insert(f.end(), t.begin(), t.end());
    return f;
}

// Set Tempo meta event: microseconds per quarter note in 3 big-endian bytes; 500000 is 120 BPM.
TEv Tempo(uint32_t tick, uint32_t us) {
    return {tick, {0xFF, 0x51, 0x03, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)}};
}
// Note on and note off on channel 0.
TEv On(uint32_t tick, uint8_t key, uint8_t vel = 100) {
    return {tick, {0x90, key, vel}};
}
TEv Off(uint32_t tick, uint8_t key) {
    return {tick, {0x80, key, 0}};
}

// 480 ticks per quarter; 120 BPM to tick 960 (1 s), 60 BPM to 1440 (2 s), then 240 BPM to
// the end at 2400 (2.5 s). A4 plays to 1 s, E5 to 2 s, then C6 held by the sustain pedal
// from 2 s to the end although its key is let go at 2.0625 s.
std::vector<uint8_t> TempoSong() {
    // The tempo track ends at tick 1440 and the notes at 2400, so the length must come from the
    // later end, timed at the last tempo.
    const std::vector<TEv> tempo = {Tempo(0, 500000), Tempo(960, 1000000), Tempo(1440, 250000)};
    // Program 0 and the sustain pedal (controller 64 at 127) on channel 0.
    const std::vector<TEv> notes = {{0, {0xC0, 0x00}}, On(0, 69),     Off(960, 69),
                                    On(960, 76),       Off(1440, 76), {1440, {0xB0, 64, 127}},
                                    On(1440, 84),      Off(1560, 84)};
    return Smf(1, 480, {Track(tempo, 1440), Track(notes, 2400)});
}
// 960 ticks at 0.5 s per quarter = 1 s, 480 ticks at 1 s = 1 s, then 960 ticks at 0.25 s = 0.5 s:
// 2.5 s in all.
constexpr double kTempoSongSeconds = 2.5;

TEST(MidiSong, TempoMapsGiveTheLength) {
    std::vector<TEv> runningStatus = {On(0, 60)};
    // Data bytes with no status byte reuse 0x90; velocity 0 counts as a note off.
    runningStatus.push_back({480, {60, 0}}); // note off as a running-status note on
    std::vector<TEv> many(2000, On(0, 60));
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        // SMPTE examples: 0xE7 is −25, i.e. 25 fps × 40 ticks = 1000 ticks/s, so 2500 ticks = 2.5
        // s; 0xE3 is 29.97 fps × 100 = 2997 ticks/s, so 3000 ticks ≈ 1.001 s.
        double seconds;
        // Expected number of parsed events, with the end-of-track events not counted.
        size_t events;
    } cases[] = {
        {"default tempo", Smf(0, 480, {Track({On(0, 69), Off(480, 69)}, 480)}), 0.5, 2},
        {"tempo changes across tracks", TempoSong(), kTempoSongSeconds, 8},
        {"trailing silence of the end of track",
         Smf(1, 96, {Track({Tempo(0, 1000000)}, 0), Track({On(0, 1), Off(96, 1)}, 384)}), 4.0, 2},
        {"tempo 0 ignored", Smf(0, 480, {Track({Tempo(0, 0), On(0, 69), Off(480, 69)}, 480)}), 0.5,
         2},
        {"SMPTE 25 fps, 40 ticks per frame (tempo ignored)",
         Smf(0, 0xE728, {Track({Tempo(0, 100000), On(0, 69), Off(2500, 69)}, 2500)}), 2.5, 2},
        {"SMPTE 29.97 fps, 100 ticks per frame",
         Smf(0, 0xE364, {Track({On(0, 69), Off(3000, 69)}, 3000)}), 1.001, 2},
        {"format 2: tracks in turn, each with its tempo",
         Smf(2, 480,
             {Track({On(0, 69), Off(480, 69)}, 480),
              Track({Tempo(0, 250000), On(0, 76), Off(480, 76)}, 480)}),
         0.75, 4},
        {"running status", Smf(0, 480, {Track(runningStatus, 480)}), 0.5, 2},
        {"chunk claims more than the file holds",
         Smf(0, 480, {Track({On(0, 69), Off(480, 69)}, UINT32_MAX, 1000)}), 0.5, 2},
        {"a stray status byte ends the track",
         Smf(0, 480, {Track({On(0, 69), Off(480, 69), {960, {0xF4}}, On(1000, 70)}, 2000)}), 0.5,
         2},
        {"a five-byte delta ends the track",
         Smf(0, 480,
             {Track({On(0, 69), Off(480, 69), {480, {0x80, 0x80, 0x80, 0x80, 0x00}}}, UINT32_MAX)}),
         0.5, 2},
        {"many events at one tick", Smf(0, 480, {Track(many, 480)}), 0.5, 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t rate : {44100u, 48000u}) {
            TMidiSong song;
            std::string why;
            // why receives the reason for a refusal and is printed only on failure.
            ASSERT_TRUE(ParseMidiSong(c.file.data(), c.file.size(), rate, song, &why)) << why;
            // Lengths are rounded to frames: 1.001 s at 44100 Hz is 44144.1, so 44144.
            EXPECT_EQ(song.fEndFrame, uint64_t(std::llround(c.seconds * rate)));
            EXPECT_EQ(song.fEvents.size(), c.events);
        }
    }
    // Events are timed through the map: E5's release at tick 1440 is at 2 s, C6's at
    // 2 s + 120 ticks at 240 BPM.
    const std::vector<uint8_t> f = TempoSong();
    TMidiSong song;
    ASSERT_TRUE(ParseMidiSong(f.data(), f.size(), 48000, song));
    std::vector<uint64_t> offs;
    for (const TMidiEvent& e : song.fEvents)
        if ((e.fStatus & 0xF0) == 0x80) offs.push_back(e.fFrame);
    // At 48000 Hz: A4 off at 1 s = 48000, E5 at 2 s = 96000, and C6 120 ticks later at 0.25 s per
    // quarter = 0.0625 s = 3000 frames, so 99000.
    EXPECT_EQ(offs, (std::vector<uint64_t>{48000, 96000, 99000}));
}

TEST(MidiSong, HostileFilesAreRefusedOrBounded) {
    // A delta of 2^28 - 1 ticks at the slowest tempo: over four months.
    const std::vector<uint8_t> huge =
        Smf(0, 1, {Track({Tempo(0, 0xFFFFFF), On(0x0FFFFFFF, 60)}, 0x0FFFFFFF)});
    // Past the event bound: one note on, then running-status data pairs.
    std::vector<uint8_t> flood = {0x00, 0x90, 60, 100};
    for (size_t i = 0; i < kMidiMaxEvents; ++i)
        flood.insert(flood.end(), {0x00, 60, 100});
    // Built by hand because flood already holds its own deltas; no end-of-track event follows.
    std::vector<uint8_t> floodTrack = {'M',
                                       'T',
                                       'r',
                                       'k',
                                       uint8_t(flood.size() >> 24),
                                       uint8_t(flood.size() >> 16),
                                       uint8_t(flood.size() >> 8),
                                       uint8_t(flood.size())};
    floodTrack.insert(floodTrack.end(), flood.begin(), flood.end());
    std::vector<uint8_t> noTrack = Smf(0, 480, {});
    std::vector<uint8_t> badHeader = Smf(0, 480, {Track({}, 0)});
    // Byte 7 is the low byte of the header chunk's length.
    badHeader[7] = 200; // header length past the file
    const struct {
        const char* name;
        std::vector<uint8_t> file;
    } refused[] = {
        {"longer than a day", huge},
        {"too many events", Smf(0, 480, {floodTrack})},
        {"no track", noTrack},
        {"zero division", Smf(0, 0, {Track({On(0, 60)}, 10)})},
        {"SMPTE with zero ticks per frame", Smf(0, 0xE700, {Track({On(0, 60)}, 10)})},
        {"format 3", Smf(3, 480, {Track({On(0, 60)}, 10)})},
        {"header length past the file", badHeader},
        {"not MIDI", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 0, 0}},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        TMidiSong song;
        EXPECT_FALSE(ParseMidiSong(c.file.data(), c.file.size(), 44100, song));
        // A refused file must leave the song with no events.
        EXPECT_TRUE(song.fEvents.empty());
    }
    // More track chunks than a header can count: the first 65535 are read.
    std::vector<std::vector<uint8_t>> tracks(70000, Track({On(0, 60), Off(1, 60)}, 1));
    const std::vector<uint8_t> manyTracks = Smf(1, 480, tracks);
    TMidiSong song;
    ASSERT_TRUE(ParseMidiSong(manyTracks.data(), manyTracks.size(), 44100, song));
    EXPECT_EQ(song.fEvents.size(), 2u * 65535);
    // Every prefix of a valid file parses or is refused without reading past its end
    // (the sanitizer build checks the reads).
    const std::vector<uint8_t> full = TempoSong();
    // Cut at every length from 0, including inside the header.
    for (size_t n = 0; n < full.size(); ++n) {
        const std::vector<uint8_t> cut(full.begin(), full.begin() + long(n));
        // The result is ignored; only the bound on the end frame is checked, which is at most 2.5
        // × 44100 = 110250.
        ParseMidiSong(cut.data(), cut.size(), 44100, song);
        EXPECT_LE(song.fEndFrame, uint64_t(kTempoSongSeconds * 44100));
    }
}

// Opens a song held in memory as a decode-only MIDI channel.
HORVCHANNEL OpenSong(const std::vector<uint8_t>& f, uint32_t rate) {
    return Api().Create(true, f.data(), 0, f.size(), ORV_STREAM_DECODE, rate);
}

TEST(Midi, LengthIsTheSongPlusAReleaseSecond) {
    ASSERT_TRUE(Api().Create);
    const std::vector<uint8_t> song = TempoSong();
    // 192 kHz is beyond the synthesizer: the channel runs at its highest rate instead.
    for (const auto& [asked, rate] :
         {std::pair{44100u, 44100u}, std::pair{48000u, 48000u}, std::pair{192000u, 96000u}}) {
        SCOPED_TRACE(asked);
        const HORVCHANNEL h = OpenSong(song, asked);
        ASSERT_NE(h, 0u);
        TOrvChannelInfo info{};
        ASSERT_TRUE(OrvChannelGetInfo(h, &info));
        EXPECT_EQ(info.freq, rate);
        // The song plus one release second: 3.5 × 44100 × 4 = 617400 bytes, or 1344000 at 96 kHz.
        const uint64_t bytes = uint64_t((kTempoSongSeconds + 1) * rate) * 4;
        EXPECT_EQ(OrvChannelGetLength(h, ORV_POS_BYTE), bytes);
        // Render returns samples of 2 bytes each, and after it the position must stand exactly at
        // the length.
        EXPECT_EQ(Render(h).size() * 2, bytes);
        EXPECT_EQ(OrvChannelGetPosition(h, ORV_POS_BYTE), bytes);
        OrvStreamFree(h);
    }
}

TEST(Midi, SeekLandsOnTheNotesOfThatTime) {
    ASSERT_TRUE(Api().Create && Api().FontInit && Api().SetFonts);
    // With no default font the channel starts silent until its own font is set below.
    ASSERT_TRUE(Api().SetFonts(0, nullptr, 0));
    const uint32_t font = Api().FontInit(kFont, 0);
    ASSERT_NE(font, 0u);
    const std::vector<uint8_t> song = TempoSong();
    constexpr uint32_t rate = 44100;
    const double a4 = 440, e5 = 659.26, c6 = 1046.5;
    const struct {
        double at;
        double sounds, silent;
    } cases[] = {
        {1.5, e5, a4}, // E5 started before the target keeps sounding; A4 has ended
        {0.4, a4, e5}, // backwards
        {2.2, c6, e5}, // C6's key is up but the pedal holds it
    };
    const HORVCHANNEL h = OpenSong(song, rate);
    ASSERT_NE(h, 0u);
    // rate / 4 stereo frames: 0.25 s, 22050 samples or 44100 bytes at 44100 Hz.
    std::vector<int16_t> buf(rate / 4 * 2);
    ASSERT_EQ(OrvChannelGetData(h, buf.data(), uint32_t(buf.size() * 2)), buf.size() * 2);
    // A font set on a playing channel takes over where it is.
    ASSERT_TRUE(Api().SetFonts(h, &font, 1));
    // Setting fonts leaves the position where the read stopped: 11025 frames × 4 = 44100 bytes.
    EXPECT_EQ(OrvChannelGetPosition(h, ORV_POS_BYTE), uint64_t(rate / 4) * 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        // For 1.5 s: 66150 × 4 + 28 = 264628, seven frames past a whole-second frame.
        const uint64_t target = uint64_t(c.at * rate) * 4 + 4 * 7; // any frame, not a block
        ASSERT_TRUE(OrvChannelSetPosition(h, target, ORV_POS_BYTE));
        EXPECT_EQ(OrvChannelGetPosition(h, ORV_POS_BYTE), target);
        ASSERT_EQ(OrvChannelGetData(h, buf.data(), uint32_t(buf.size() * 2)), buf.size() * 2);
        // Analysis skips the first 25 ms (1102 frames) and covers 200 ms (8820 frames).
        const size_t from = rate / 40, count = rate / 5;
        EXPECT_GT(ToneLevel(buf, rate, from, count, c.sounds),
                  20 * ToneLevel(buf, rate, from, count, c.silent));
        EXPECT_GT(Peak(buf), 1000);
    }
    // Into the release tail: the song's notes are over, nothing sounds.
    ASSERT_TRUE(
        OrvChannelSetPosition(h, uint64_t((kTempoSongSeconds + 0.5) * rate) * 4, ORV_POS_BYTE));
    // 3.0 s is past the song's 2.5 s, inside the release second, where the output must stay within
    // dither.
    EXPECT_LE(Peak(Render(h)), 2);
    const uint64_t length = OrvChannelGetLength(h, ORV_POS_BYTE);
    // One frame past the length is refused; exactly the length is accepted and leaves nothing to
    // render.
    EXPECT_FALSE(OrvChannelSetPosition(h, length + 4, ORV_POS_BYTE));
    ASSERT_TRUE(OrvChannelSetPosition(h, length, ORV_POS_BYTE));
    EXPECT_TRUE(Render(h).empty());
    OrvStreamFree(h);
}

// The song ends with a note still down and the pedal still pressed; the program number 19 selects
// the organ.
TEST(Midi, NotesLeftOnAtTheEndAreReleased) {
    ASSERT_TRUE(Api().FontInit && Api().SetFonts);
    const uint32_t font = Api().FontInit(kFont, 0);
    ASSERT_NE(font, 0u);
    // A church organ (sounds for as long as its key is down) never let go, pedal down too.
    const std::vector<uint8_t> song =
        Smf(0, 480, {Track({{0, {0xC0, 19}}, {0, {0xB0, 64, 127}}, On(0, 69)}, 960)});
    constexpr uint32_t rate = 44100;
    const HORVCHANNEL h = OpenSong(song, rate);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(Api().SetFonts(h, &font, 1));
    const std::vector<int16_t> pcm = Render(h);
    // 960 ticks at 120 BPM is 1 s, plus the release second: 2 × 44100 frames × 2 channels = 176400
    // samples.
    ASSERT_EQ(pcm.size(), size_t(2 * rate * 2));
    // held spans 0.5 s to 1 s while the note sounds; tail is the last 0.5 s of the release second.
    const std::vector<int16_t> held(pcm.begin() + rate / 2 * 2, pcm.begin() + rate * 2),
        tail(pcm.end() - long(rate) / 2 * 2, pcm.end());
    EXPECT_GT(Peak(held), 2000);
    // The tail peak must fall below a fiftieth of the held peak, showing the held note was
    // released at the song's end.
    EXPECT_LT(Peak(tail), Peak(held) / 50);
    OrvStreamFree(h);
}
