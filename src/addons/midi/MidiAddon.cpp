// orv_midi.so: MIDI files (and RIFF RMID) rendered by FluidSynth at the requested rate.
// Soundfonts: OrvMIDI_FontInit loads a font file; OrvMIDI_StreamSetFonts sets the default
// (handle 0) or a channel's fonts. Without any, the first .sf2 of the program's Plugins/
// folder is the default; with none at all MIDI plays silent rather than failing.

#include "AddonApi.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fluidsynth.h>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct TMidi {
    std::vector<uint8_t> Data; // the SMF bytes
    std::vector<std::string> Fonts;
    uint32_t Freq = 44100;
    fluid_settings_t* Settings = nullptr;
    fluid_synth_t* Synth = nullptr;
    fluid_player_t* Player = nullptr;
    uint64_t Frames = 0;
    std::mutex Lock;
    void Close() {
        if (Player) {
            fluid_player_stop(Player);
            delete_fluid_player(Player);
        }
        if (Synth) delete_fluid_synth(Synth);
        if (Settings) delete_fluid_settings(Settings);
        Player = nullptr;
        Synth = nullptr;
        Settings = nullptr;
    }
    // (Re)builds the synthesizer and the player from the start of the song.
    bool Open() {
        Close();
        Settings = new_fluid_settings();
        if (!Settings) return false;
        fluid_settings_setnum(Settings, "synth.sample-rate", double(Freq));
        fluid_settings_setint(Settings, "synth.threadsafe-api", 0);
        // FluidSynth's own default (0.2) is far quieter than other decoded music.
        fluid_settings_setnum(Settings, "synth.gain", 0.5);
        fluid_settings_setstr(Settings, "player.timing-source", "sample");
        Synth = new_fluid_synth(Settings);
        if (!Synth) return false;
        for (const std::string& f : Fonts)
            fluid_synth_sfload(Synth, f.c_str(), 1); // a bad font just stays out
        Player = new_fluid_player(Synth);
        if (!Player || fluid_player_add_mem(Player, Data.data(), Data.size()) != FLUID_OK ||
            fluid_player_play(Player) != FLUID_OK)
            return false;
        Frames = 0;
        return true;
    }
    ~TMidi() { Close(); }
};

std::mutex gMutex;
std::map<uint32_t, std::string> gFonts; // font handle -> file
uint32_t gNextFont = 1;
std::vector<std::string> gDefaultFonts;
bool gDefaultSet = false;
std::map<HORVCHANNEL, TMidi*> gStreams;

std::string PluginsFolder() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string p(buf, size_t(n));
    return p.substr(0, p.rfind('/') + 1) + "Plugins/";
}

std::vector<std::string> DefaultFonts() {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gDefaultSet) return gDefaultFonts;
    std::vector<std::string> found;
    const std::string dir = PluginsFolder();
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            std::string low = n;
            std::transform(low.begin(), low.end(), low.begin(), ::tolower);
            if (low.size() > 4 && low.compare(low.size() - 4, 4, ".sf2") == 0)
                found.push_back(dir + n);
        }
        closedir(d);
    }
    std::sort(found.begin(), found.end());
    if (found.size() > 1) found.resize(1);
    return found;
}

// The SMF inside the input: the bytes themselves, or the data chunk of a RIFF RMID file.
bool ExtractSmf(std::vector<uint8_t>& d) {
    if (d.size() >= 14 && std::memcmp(d.data(), "MThd", 4) == 0) return true;
    if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) != 0 ||
        std::memcmp(d.data() + 8, "RMID", 4) != 0)
        return false;
    size_t p = 12;
    while (p + 8 <= d.size()) {
        const uint32_t len = uint32_t(d[p + 4]) | uint32_t(d[p + 5]) << 8 |
                             uint32_t(d[p + 6]) << 16 | uint32_t(d[p + 7]) << 24;
        if (std::memcmp(d.data() + p, "data", 4) == 0) {
            if (len > d.size() - p - 8) return false;
            std::vector<uint8_t> smf(d.begin() + long(p + 8), d.begin() + long(p + 8 + len));
            d.swap(smf);
            return d.size() >= 14 && std::memcmp(d.data(), "MThd", 4) == 0;
        }
        if (len > d.size() - p - 8) return false;
        p += 8 + size_t(len) + (len & 1);
    }
    return false;
}

int64_t MidiRead(void* user, int16_t* out, int64_t frames) {
    auto* m = static_cast<TMidi*>(user);
    std::lock_guard<std::mutex> lock(m->Lock);
    if (!m->Player || fluid_player_get_status(m->Player) != FLUID_PLAYER_PLAYING) return 0;
    if (fluid_synth_write_s16(m->Synth, int(frames), out, 0, 2, out, 1, 2) != FLUID_OK) return -1;
    m->Frames += uint64_t(frames);
    return frames;
}
bool MidiSeek(void* user, uint64_t bytePos) {
    auto* m = static_cast<TMidi*>(user);
    std::lock_guard<std::mutex> lock(m->Lock);
    return bytePos == 0 && m->Open(); // only back to the start
}
uint64_t MidiLength(void*) {
    return ORV_POS_ERROR;
}
uint64_t MidiPosition(void* user) {
    return static_cast<TMidi*>(user)->Frames * 4;
}
void MidiFree(void* user) {
    auto* m = static_cast<TMidi*>(user);
    {
        std::lock_guard<std::mutex> lock(gMutex);
        for (auto it = gStreams.begin(); it != gStreams.end(); ++it)
            if (it->second == m) {
                gStreams.erase(it);
                break;
            }
    }
    delete m;
}
const TOrvStreamProcs kProcs = {ORV_CTYPE_STREAM_PLUGIN,
                                MidiRead,
                                MidiSeek,
                                MidiLength,
                                MidiPosition,
                                nullptr,
                                nullptr,
                                nullptr,
                                MidiFree};

void QuietLog(int, const char*, void*) {}

} // namespace

extern "C" __attribute__((visibility("default"))) HORVCHANNEL
OrvMIDI_StreamCreateFile(bool mem, const void* file, uint64_t offset, uint64_t length,
                         uint32_t flags, uint32_t freq) {
    if (!file || (flags & ORV_SAMPLE_FLOAT)) {
        OrvSetError(file ? ORV_ERROR_FORMAT : ORV_ERROR_ILLPARAM);
        return 0;
    }
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        fluid_set_log_function(level, QuietLog, nullptr);
    auto* m = new TMidi;
    m->Freq = freq >= 8000 && freq <= 192000 ? freq : 44100;
    constexpr uint64_t kMax = 64u << 20; // far beyond any real MIDI file
    if (mem) {
        if (length == 0 || length > kMax) {
            delete m;
            OrvSetError(ORV_ERROR_ILLPARAM);
            return 0;
        }
        const auto* p = static_cast<const uint8_t*>(file) + offset;
        m->Data.assign(p, p + length);
    } else {
        std::ifstream in(static_cast<const char*>(file), std::ios::binary);
        in.seekg(0, std::ios::end);
        const std::streamoff size = in ? std::streamoff(in.tellg()) : -1;
        if (size < 0 || uint64_t(size) < offset) {
            delete m;
            OrvSetError(ORV_ERROR_FILEOPEN);
            return 0;
        }
        uint64_t n = uint64_t(size) - offset;
        if (length && length < n) n = length;
        if (n > kMax) n = 0;
        // Every file the earlier decoders refused is tried here: look at the start first
        // rather than reading a whole song that is not MIDI.
        char head[12] = {};
        in.seekg(std::streamoff(offset));
        in.read(head, sizeof head);
        const bool smf = std::memcmp(head, "MThd", 4) == 0;
        const bool rmid =
            std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "RMID", 4) == 0;
        if (!smf && !rmid) {
            delete m;
            OrvSetError(ORV_ERROR_FILEFORM);
            return 0;
        }
        in.clear();
        m->Data.resize(size_t(n));
        in.seekg(std::streamoff(offset));
        in.read(reinterpret_cast<char*>(m->Data.data()), std::streamsize(n));
    }
    m->Fonts = DefaultFonts();
    if (!ExtractSmf(m->Data) || !m->Open()) {
        delete m;
        OrvSetError(ORV_ERROR_FILEFORM);
        return 0;
    }
    const HORVCHANNEL h = OrvStreamCreateProcs(m->Freq, 2, flags, &kProcs, m,
                                               mem ? nullptr : static_cast<const char*>(file));
    if (!h) {
        delete m;
        return 0;
    }
    std::lock_guard<std::mutex> lock(gMutex);
    gStreams[h] = m;
    return h;
}

extern "C" __attribute__((visibility("default"))) uint32_t OrvMIDI_FontInit(const char* file,
                                                                            uint32_t) {
    if (!file || !fluid_is_soundfont(file)) {
        OrvSetError(ORV_ERROR_FILEFORM);
        return 0;
    }
    std::lock_guard<std::mutex> lock(gMutex);
    const uint32_t h = gNextFont++;
    gFonts[h] = file;
    OrvSetError(ORV_OK);
    return h;
}

// handle 0: the default fonts of streams made from now on; else that stream's fonts, which
// apply from its start.
extern "C" __attribute__((visibility("default"))) bool
OrvMIDI_StreamSetFonts(HORVCHANNEL handle, const uint32_t* fonts, uint32_t count) {
    std::vector<std::string> files;
    std::unique_lock<std::mutex> lock(gMutex);
    for (uint32_t i = 0; i < count && fonts; ++i) {
        auto it = gFonts.find(fonts[i]);
        if (it == gFonts.end()) {
            OrvSetError(ORV_ERROR_HANDLE);
            return false;
        }
        files.push_back(it->second);
    }
    if (handle == 0) {
        gDefaultFonts = files;
        gDefaultSet = true;
        OrvSetError(ORV_OK);
        return true;
    }
    auto it = gStreams.find(handle);
    if (it == gStreams.end()) {
        OrvSetError(ORV_ERROR_HANDLE);
        return false;
    }
    TMidi* m = it->second;
    lock.unlock();
    std::lock_guard<std::mutex> mlock(m->Lock);
    m->Fonts = files;
    const bool ok = m->Open();
    OrvSetError(ok ? ORV_OK : ORV_ERROR_FILEFORM);
    return ok;
}
