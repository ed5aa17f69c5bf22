/*
 * Writes test audio files by running command-line tools through RunProgram, plus one ProTracker
 * module built byte by byte. Run turns a string list into a null-terminated argv and counts only
 * exit status 0 as success. MakeSine always synthesises with sox first and, for mp3, ogg and flac,
 * encodes that WAV with a second tool and then deletes it. MakeTwoPart is built on MakeSine, while
 * MakeTwoTone and MakeTaggedMp3 call one tool each.
 */
#include "AudioFixtures.h"

#include "PulseTestServer.h"

#include <cstring>
#include <fstream>
#include <vector>

namespace {

// Takes the text after the last dot, so "x.tar.gz" gives "gz" and a name with no dot gives an
// empty string, which matches no format below.
std::string Ext(const std::string& file) {
    const size_t dot = file.rfind('.');
    return dot == std::string::npos ? std::string() : file.substr(dot + 1);
}

// args is held by value for the whole call, so the c_str pointers in argv stay valid until
// RunProgram returns.
bool Run(std::vector<std::string> args) {
    std::vector<const char*> argv;
    for (auto& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    return RunProgram(argv.data()) == 0;
}

// std::to_string prints six decimals, so 0.5 reaches the tools as "0.500000".
std::string Num(double v) {
    return std::to_string(v);
}

} // namespace

bool MakeSine(const std::string& file, double freq, double seconds, double amplitude, int rate,
              int chans) {
    const std::string ext = Ext(file);
    // sox writes these formats itself; any other extension first gets a WAV beside the target,
    // named file + ".src.wav".
    const bool soxOwn = ext == "wav" || ext == "aiff" || ext == "au";
    const std::string wav = soxOwn ? file : file + ".src.wav";
    // -D: no dither, so the same call always makes the same samples.
    if (!Run({"sox", "-D", "-n", "-r", std::to_string(rate), "-c", std::to_string(chans), "-b",
              "16", wav, "synth", Num(seconds), "sine", Num(freq), "vol", Num(amplitude)}))
        return false;
    if (soxOwn) return true;
    // An extension with no encoder below leaves ok false, so the call fails, but the temporary WAV
    // is still removed.
    bool ok = false;
    if (ext == "mp3")
        ok = Run({"lame", "--quiet", "-b", "192", wav, file});
    else if (ext == "ogg")
        ok = Run({"oggenc", "-Q", "-q", "6", wav, "-o", file});
    else if (ext == "flac")
        ok = Run({"flac", "-s", "-f", wav, "-o", file});
    std::remove(wav.c_str());
    return ok;
}

bool MakeTwoPart(const std::string& file, double f1, double s1, double f2, double s2,
                 double amplitude) {
    const std::string a = file + ".a.wav", b = file + ".b.wav";
    // The parts use MakeSine's default 44100 Hz stereo, so sox can join them; it writes a then b
    // into file. Because && stops at the first failure, both temporary files are removed whichever
    // step fails.
    const bool ok = MakeSine(a, f1, s1, amplitude) && MakeSine(b, f2, s2, amplitude) &&
                    Run({"sox", a, b, file});
    std::remove(a.c_str());
    std::remove(b.c_str());
    return ok;
}

bool MakeTwoTone(const std::string& file, double f1, double f2, double seconds, double amplitude) {
    // The two sine generators give two channels, and remix "1,2" "1,2" sums both into each output
    // channel; vol then scales the sum.
    return Run({"sox",   "-n",    "-r",    "44100",      "-c",   "2",           "-b",
                "16",    file,    "synth", Num(seconds), "sine", Num(f1),       "sine",
                Num(f2), "remix", "1,2",   "1,2",        "vol",  Num(amplitude)});
}

bool MakeTaggedMp3(const std::string& wav, const std::string& mp3, const std::string& artist,
                   const std::string& title, const std::string& album, const std::string& year,
                   const std::string& track, const std::string& genre) {
    // Tags are written as ID3v2 only, in UTF-16, so non-ASCII names survive.
    return Run({"lame", "--quiet", "--id3v2-only", "--id3v2-utf16", "--ta", artist, "--tt", title,
                "--tl", album, "--ty", year, "--tn", track, "--tg", genre, wav, mp3});
}

bool MakeModFile(const std::string& file, const std::string& songName,
                 const std::string& sampleName, int rows) {
    // 1084 bytes are 20 for the title, 31 sample headers of 30 bytes, length and restart bytes, a
    // 128-entry order table and the 4-byte signature at 1080.
    std::vector<uint8_t> m(1084, 0);
    std::memcpy(m.data(), songName.data(), std::min<size_t>(songName.size(), 20));
    // sample 1: name, length in words, finetune, volume, loop start, loop length
    uint8_t* s = &m[20];
    std::memcpy(s, sampleName.data(), std::min<size_t>(sampleName.size(), 22));
    const int sampleWords = 32; // 64 bytes of a looped square wave
    s[22] = uint8_t(sampleWords >> 8);
    s[23] = uint8_t(sampleWords & 0xFF);
    s[24] = 0;
    s[25] = 64;
    s[26] = 0;
    s[27] = 0;
    s[28] = uint8_t(sampleWords >> 8);
    s[29] = uint8_t(sampleWords & 0xFF);
    // Byte 29 of each header is the low byte of the loop length.
    for (int i = 1; i < 31; ++i)
        m[20 + size_t(i) * 30 + 29] = 1; // unused samples: loop length 1 word
    m[950] = 1;                          // song length: one position
    m[951] = 127;
    m[952] = 0; // order table: pattern 0
    std::memcpy(&m[1080], "M.K.", 4);
    // pattern 0: 64 rows x 4 channels x 4 bytes; a C-2 (period 428) of sample 1 on row 0
    std::vector<uint8_t> pattern(64 * 4 * 4, 0);
    // Row 0, channel 0: period 428 is 0x1AC, so byte 0 is 0x01 and byte 1 is 0xAC; byte 2's high
    // nibble holds the sample number, giving 0x10.
    pattern[0] = uint8_t((1 & 0xF0) | (428 >> 8));
    pattern[1] = uint8_t(428 & 0xFF);
    pattern[2] = uint8_t((1 & 0x0F) << 4);
    if (rows < 64) { // pattern break ends the song early
        // Each row is 16 bytes and each channel 4, so this is channel 1 of the last row; rows = 32
        // gives offset 31 * 16 + 4 = 500.
        uint8_t* cell = &pattern[size_t(rows - 1) * 16 + 4];
        cell[2] = 0x0D;
        cell[3] = 0;
    }
    m.insert(m.end(), pattern.begin(), pattern.end());
    for (int i = 0; i < sampleWords * 2; ++i)
        m.push_back(uint8_t(i < sampleWords ? 100 : 156)); // +100 / -100
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(m.data()), std::streamsize(m.size()));
    return bool(out);
}
