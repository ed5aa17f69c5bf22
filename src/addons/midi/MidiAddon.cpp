// orv_midi.so: MIDI files (and RIFF RMID) rendered by FluidSynth at the requested rate, with
// an exact length (the tempo map's time to the last track's end, plus a release tail) and
// frame-exact seeking. Soundfonts: OrvMIDI_FontInit loads a font file; OrvMIDI_StreamSetFonts
// sets the default (handle 0) or a channel's fonts. Without any, the first .sf2 of the
// program's Plugins/ folder is the default; with none at all MIDI plays silent rather than
// failing.

#include "AddonDeclarations.h"
#include "MidiPlayer.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fluidsynth.h>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct TMidi {
    TMidi(std::shared_ptr<const TMidiSong> song, uint32_t rate) : Player(std::move(song), rate) {}
    TMidiPlayer Player;
    std::mutex Lock; // fonts may change from another thread than the one reading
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

int64_t MidiRead(void* user, int16_t* out, int64_t frames) {
    auto* m = static_cast<TMidi*>(user);
    std::lock_guard<std::mutex> lock(m->Lock);
    return m->Player.Read(out, frames);
}
bool MidiSeek(void* user, uint64_t bytePos) {
    auto* m = static_cast<TMidi*>(user);
    std::lock_guard<std::mutex> lock(m->Lock);
    return m->Player.Seek(bytePos / 4);
}
uint64_t MidiLength(void* user) {
    return static_cast<TMidi*>(user)->Player.TotalFrames() * 4;
}
uint64_t MidiPosition(void* user) {
    auto* m = static_cast<TMidi*>(user);
    std::lock_guard<std::mutex> lock(m->Lock);
    return m->Player.Position() * 4;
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

// The input's bytes: memory or a file window, up to a size far beyond any real MIDI file.
bool ReadInput(bool mem, const void* file, uint64_t offset, uint64_t length,
               std::vector<uint8_t>& data) {
    constexpr uint64_t kMax = 64u << 20;
    if (mem) {
        if (length == 0 || length > kMax) {
            OrvSetError(ORV_ERROR_ILLPARAM);
            return false;
        }
        const auto* p = static_cast<const uint8_t*>(file) + offset;
        data.assign(p, p + length);
        return true;
    }
    std::ifstream in(static_cast<const char*>(file), std::ios::binary);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in ? std::streamoff(in.tellg()) : -1;
    if (size < 0 || uint64_t(size) < offset) {
        OrvSetError(ORV_ERROR_FILEOPEN);
        return false;
    }
    uint64_t n = uint64_t(size) - offset;
    if (length && length < n) n = length;
    if (n > kMax) {
        OrvSetError(ORV_ERROR_FILEFORM);
        return false;
    }
    // Every file the earlier decoders refused is tried here: look at the start first rather
    // than reading a whole song that is not MIDI.
    char head[12] = {};
    in.seekg(std::streamoff(offset));
    in.read(head, sizeof head);
    const bool smf = std::memcmp(head, "MThd", 4) == 0;
    const bool rmid = std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "RMID", 4) == 0;
    if (!smf && !rmid) {
        OrvSetError(ORV_ERROR_FILEFORM);
        return false;
    }
    in.clear();
    data.resize(size_t(n));
    in.seekg(std::streamoff(offset));
    in.read(reinterpret_cast<char*>(data.data()), std::streamsize(n));
    if (!in) {
        OrvSetError(ORV_ERROR_FILEOPEN);
        return false;
    }
    return true;
}

// FluidSynth renders between 8 and 96 kHz; outside that the channel takes the nearest rate
// and the engine resamples, so the pitch stays right.
uint32_t SynthRate(uint32_t freq) {
    if (freq == 0) return 44100;
    return std::clamp<uint32_t>(freq, 8000, 96000);
}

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
    std::vector<uint8_t> data;
    if (!ReadInput(mem, file, offset, length, data)) return 0;
    const uint32_t rate = SynthRate(freq);
    auto song = std::make_shared<TMidiSong>();
    const std::vector<uint8_t> smf = ExtractSmf(data.data(), data.size());
    if (!ParseMidiSong(smf.data(), smf.size(), rate, *song)) {
        OrvSetError(ORV_ERROR_FILEFORM);
        return 0;
    }
    auto* m = new TMidi(std::move(song), rate);
    if (!m->Player.SetFonts(DefaultFonts())) {
        delete m;
        OrvSetError(ORV_ERROR_MEM);
        return 0;
    }
    const HORVCHANNEL h = OrvStreamCreateProcs(rate, 2, flags, &kProcs, m,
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
// take over at its current position.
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
    TMidi* m = it->second; // gMutex stays held: the stream cannot be freed meanwhile
    std::lock_guard<std::mutex> mlock(m->Lock);
    const bool ok = m->Player.SetFonts(files);
    OrvSetError(ok ? ORV_OK : ORV_ERROR_FILEFORM);
    return ok;
}

extern "C" __attribute__((visibility("default"))) const TOrvAddonDescriptor*
OrvAddonGetDescriptor() {
    static const TOrvAddonEntry entries[] = {ORV_ADDON_ENTRY(OrvMIDI_StreamCreateFile),
                                             ORV_ADDON_ENTRY(OrvMIDI_FontInit),
                                             ORV_ADDON_ENTRY(OrvMIDI_StreamSetFonts)};
    static const TOrvAddonDescriptor desc = OrvAddonDescribe(kOrvMidiAddon, nullptr, entries);
    return &desc;
}
