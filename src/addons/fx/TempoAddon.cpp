// orv_fx.so: the tempo wrapper. Takes over a decode channel and plays it with tempo,
// pitch and rate changes through SoundTouch. While all three are neutral the samples pass
// straight through, so an untouched track costs nothing and sounds bit-exact.

#include "AddonDeclarations.h"

#include <SoundTouch.h>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// kPullFrames is the number of source frames pulled per refill while SoundTouch is in the path.
constexpr int64_t kPullFrames = 2048;

struct TTempo {
    HORVCHANNEL source = 0;
    // freeSource comes from ORV_FX_FREESOURCE; TempoFree frees the source only when it is set.
    bool freeSource = true;
    uint32_t freq = 0, chans = 0;
    // tempo is a percentage change, pitch is in semitones and rate is the playback rate in Hz.
    // They are neutral at 0, 0 and freq.
    float tempo = 0, pitch = 0, rate = 0;
    // Apply only ever sets engaged, never clears it; only TempoSeek, after clearing SoundTouch,
    // can turn it off. Turning it off mid-play would read the source directly and skip what
    // SoundTouch still holds.
    bool engaged = false; // SoundTouch in the path
    // flushed is set once the source is exhausted and SoundTouch has been flushed; no more pulls
    // happen until a seek.
    bool flushed = false;
    soundtouch::SoundTouch st;
    std::vector<int16_t> in;
    std::vector<float> fin, fout;

    // The exact float comparison works because TempoCreate sets rate to float(freq), and a value
    // set to freq passes through the clamp unchanged.
    bool Neutral() const { return tempo == 0 && pitch == 0 && rate == float(freq); }
    void Apply() {
        st.setTempoChange(tempo);
        st.setPitchSemiTones(pitch);
        // SoundTouch takes the rate as a ratio: 48000 Hz on a 44100 Hz source gives about 1.088.
        st.setRate(double(rate) / freq);
        if (!Neutral()) engaged = true;
    }
    // Speed is the number of source frames used per output frame. Tempo +50 at the source rate
    // gives 1.5; tempo 0 at twice the rate gives 2.0.
    double Speed() const { return (1.0 + tempo / 100.0) * (double(rate) / freq); }
};

// When not engaged, the source's bytes are copied straight to out. Otherwise source blocks are fed
// to SoundTouch until it has frames output frames ready or the source ends, then they are taken
// back as 16-bit samples. The return value can fall short only at the end, and is 0 once drained.
int64_t TempoRead(void* user, int16_t* out, int64_t frames) {
    auto* t = static_cast<TTempo*>(user);
    const uint32_t align = t->chans * 2;
    if (!t->engaged) {
        const uint32_t got = OrvChannelGetData(t->source, out, uint32_t(frames * align));
        // A source error reads as the end, 0 frames.
        return got == ORV_DATA_ERROR ? 0 : int64_t(got / align);
    }
    while (t->st.numSamples() < uint32_t(frames) && !t->flushed) {
        t->in.resize(size_t(kPullFrames) * t->chans);
        const uint32_t got =
            OrvChannelGetData(t->source, t->in.data(), uint32_t(kPullFrames * align));
        if (got == ORV_DATA_ERROR || got == 0) {
            t->st.flush(); // the tail still inside SoundTouch comes out now
            t->flushed = true;
            break;
        }
        const size_t n = got / align;
        t->fin.resize(n * t->chans);
        for (size_t i = 0; i < n * t->chans; ++i)
            t->fin[i] = t->in[i] * (1.f / 32768.f);
        t->st.putSamples(t->fin.data(), uint32_t(n));
    }
    t->fout.resize(size_t(frames) * t->chans);
    const uint32_t n = t->st.receiveSamples(t->fout.data(), uint32_t(frames));
    for (size_t i = 0; i < size_t(n) * t->chans; ++i) {
        const float s = t->fout[i] * 32768.f;
        // A full-scale 1.0 would give 32768, so it is clamped to 32767; anything else is rounded.
        out[i] = int16_t(s >= 32767.f ? 32767 : (s <= -32768.f ? -32768 : std::lrintf(s)));
    }
    return n;
}

// The source seeks first; if that fails nothing here changes. On success, SoundTouch is cleared so
// that audio from before the seek cannot come out after it, and neutral settings return to the
// bit-exact pass-through.
bool TempoSeek(void* user, uint64_t pos) {
    auto* t = static_cast<TTempo*>(user);
    if (!OrvChannelSetPosition(t->source, pos, ORV_POS_BYTE)) return false;
    t->st.clear();
    t->flushed = false;
    t->engaged = !t->Neutral();
    return true;
}

// The length is the source's length in bytes; tempo and rate changes do not scale it.
uint64_t TempoLength(void* user) {
    return OrvChannelGetLength(static_cast<TTempo*>(user)->source, ORV_POS_BYTE);
}

// The position is given in the source's bytes, moved back by what SoundTouch holds. For example,
// in stereo with 1000 unprocessed frames and 2000 ready at speed 1.5, that is 4000 frames, so
// 16000 bytes back.
uint64_t TempoPosition(void* user) {
    auto* t = static_cast<TTempo*>(user);
    const uint64_t src = OrvChannelGetPosition(t->source, ORV_POS_BYTE);
    if (src == ORV_POS_ERROR) return 0;
    if (!t->engaged) return src;
    // What is still inside SoundTouch has been read from the source but not played.
    const double pending = t->st.numUnprocessedSamples() + t->st.numSamples() * t->Speed();
    const uint64_t back = uint64_t(pending) * t->chans * 2;
    return back > src ? 0 : src - back;
}

// Each value is clamped: tempo from -95 to 5000 percent, pitch to ±60 semitones, and rate from
// 0.05 to 50 times freq, which at 44100 Hz is 2205 to 2205000. Apply runs after every accepted
// change, and any other attribute returns false.
bool TempoSetAttribute(void* user, uint32_t attrib, float value) {
    auto* t = static_cast<TTempo*>(user);
    switch (attrib) {
    case ORV_ATTRIB_TEMPO:
        t->tempo = std::clamp(value, -95.f, 5000.f);
        break;
    case ORV_ATTRIB_TEMPO_PITCH:
        t->pitch = std::clamp(value, -60.f, 60.f);
        break;
    case ORV_ATTRIB_TEMPO_FREQ:
        t->rate = std::clamp(value, t->freq * 0.05f, t->freq * 50.f);
        break;
    default:
        return false;
    }
    t->Apply();
    return true;
}

bool TempoGetAttribute(void* user, uint32_t attrib, float* value) {
    auto* t = static_cast<TTempo*>(user);
    switch (attrib) {
    case ORV_ATTRIB_TEMPO:
        *value = t->tempo;
        return true;
    case ORV_ATTRIB_TEMPO_PITCH:
        *value = t->pitch;
        return true;
    case ORV_ATTRIB_TEMPO_FREQ:
        *value = t->rate;
        return true;
    default:
        return false;
    }
}

// Tags come from the source unchanged.
const char* TempoTags(void* user, uint32_t kind) {
    return OrvChannelGetTags(static_cast<TTempo*>(user)->source, kind);
}

void TempoFree(void* user) {
    auto* t = static_cast<TTempo*>(user);
    if (t->freeSource) OrvStreamFree(t->source);
    delete t;
}

const TOrvStreamProcs kProcs = {
    ORV_CTYPE_STREAM_TEMPO, TempoRead,         TempoSeek, TempoLength, TempoPosition,
    TempoSetAttribute,      TempoGetAttribute, TempoTags, TempoFree};

} // namespace

// The addon reports the same ORV_VERSION it was built against.
extern "C" __attribute__((visibility("default"))) uint32_t OrvFX_GetVersion() {
    return ORV_VERSION;
}

// Only a decode channel is accepted, because it is pulled with OrvChannelGetData. The new channel
// keeps the source's rate, channels and filename, and passes on only the ORV_STREAM_DECODE bit of
// flags. Since rate starts at freq, Apply leaves engaged false.
extern "C" __attribute__((visibility("default"))) HORVCHANNEL OrvFX_TempoCreate(HORVCHANNEL source,
                                                                                uint32_t flags) {
    TOrvChannelInfo info{};
    if (!OrvChannelGetInfo(source, &info)) return 0;
    if (!(info.flags & ORV_STREAM_DECODE)) {
        OrvSetError(ORV_ERROR_DECODE);
        return 0;
    }
    auto* t = new TTempo;
    t->source = source;
    t->freeSource = flags & ORV_FX_FREESOURCE;
    t->freq = info.freq;
    t->chans = info.chans;
    t->rate = float(info.freq);
    t->st.setSampleRate(info.freq);
    t->st.setChannels(info.chans);
    t->Apply();
    const HORVCHANNEL h = OrvStreamCreateProcs(info.freq, info.chans, flags & ORV_STREAM_DECODE,
                                               &kProcs, t, info.filename);
    if (!h) {
        t->freeSource = false; // the caller still owns its source on failure
        delete t;
    }
    return h;
}

extern "C" __attribute__((visibility("default"))) const TOrvAddonDescriptor*
OrvAddonGetDescriptor() {
    static const TOrvAddonEntry entries[] = {ORV_ADDON_ENTRY(OrvFX_TempoCreate),
                                             ORV_ADDON_ENTRY(OrvFX_GetVersion)};
    // The default creation function is nullptr, since this addon opens no files and only wraps
    // channels.
    static const TOrvAddonDescriptor desc = OrvAddonDescribe(kOrvFxAddon, nullptr, entries);
    return &desc;
}
