#include "MidiPlayer.h"

#include <algorithm>
#include <cstring>

TMidiPlayer::TMidiPlayer(std::shared_ptr<const TMidiSong> song, uint32_t rate)
    : fSong(std::move(song)), fRate(rate),
      fTotal(fSong->fEndFrame + uint64_t(rate) * kTailMs / 1000) {}

TMidiPlayer::~TMidiPlayer() {
    Close();
}

void TMidiPlayer::Close() {
    if (fSynth) delete_fluid_synth(fSynth);
    if (fSettings) delete_fluid_settings(fSettings);
    fSynth = nullptr;
    fSettings = nullptr;
}

bool TMidiPlayer::SetFonts(const std::vector<std::string>& fonts) {
    Close();
    fSettings = new_fluid_settings();
    if (!fSettings) return false;
    if (fluid_settings_setnum(fSettings, "synth.sample-rate", double(fRate)) != FLUID_OK)
        return false; // the caller keeps the rate inside FluidSynth's range
    fluid_settings_setint(fSettings, "synth.threadsafe-api", 0);
    // FluidSynth's own default (0.2) is far quieter than other decoded music.
    fluid_settings_setnum(fSettings, "synth.gain", 0.5);
    fSynth = new_fluid_synth(fSettings);
    if (!fSynth) return false;
    for (const std::string& f : fonts)
        fluid_synth_sfload(fSynth, f.c_str(), 1);
    Restore(fPos);
    return true;
}

// A new synthesizer takes over the loaded fonts: nothing of the old one's sound (released
// notes, reverb and chorus tails) can reach the output. FluidSynth's resets leave those
// ringing, and loading the fonts again would take far longer than a seek may.
bool TMidiPlayer::Rebuild() {
    fluid_synth_t* next = new_fluid_synth(fSettings);
    if (!next) return false;
    std::vector<fluid_sfont_t*> fonts; // top of the stack first
    for (int i = 0, n = fluid_synth_sfcount(fSynth); i < n; ++i)
        fonts.push_back(fluid_synth_get_sfont(fSynth, i));
    for (auto it = fonts.rbegin(); it != fonts.rend(); ++it)
        fluid_synth_add_sfont(next, *it);
    for (fluid_sfont_t* f : fonts)
        fluid_synth_remove_sfont(fSynth, f); // owned by the new synthesizer from now on
    delete_fluid_synth(fSynth);
    fSynth = next;
    fluid_synth_program_reset(fSynth);
    return true;
}

void TMidiPlayer::Send(const TMidiEvent& e) {
    const int ch = e.fStatus & 0x0F;
    switch (e.fStatus & 0xF0) {
    case 0x80:
        fluid_synth_noteoff(fSynth, ch, e.fData1);
        break;
    case 0x90:
        if (e.fData2)
            fluid_synth_noteon(fSynth, ch, e.fData1, e.fData2);
        else
            fluid_synth_noteoff(fSynth, ch, e.fData1);
        break;
    case 0xA0:
        fluid_synth_key_pressure(fSynth, ch, e.fData1, e.fData2);
        break;
    case 0xB0:
        fluid_synth_cc(fSynth, ch, e.fData1, e.fData2);
        break;
    case 0xC0:
        fluid_synth_program_change(fSynth, ch, e.fData1);
        break;
    case 0xD0:
        fluid_synth_channel_pressure(fSynth, ch, e.fData1);
        break;
    case 0xE0:
        fluid_synth_pitch_bend(fSynth, ch, e.fData1 | e.fData2 << 7);
        break;
    case 0xF0: {
        const uint32_t a = fSong->fSysexStart[e.fSysex], b = fSong->fSysexStart[e.fSysex + 1];
        fluid_synth_sysex(fSynth, reinterpret_cast<const char*>(fSong->fSysexBytes.data() + a),
                          int(b - a), nullptr, nullptr, nullptr, 0);
        break;
    }
    }
}

// Past the last track's end every note is released, held by a pedal or not: none sticks.
void TMidiPlayer::EndSong() {
    for (int ch = 0; ch < 16; ++ch) {
        fluid_synth_cc(fSynth, ch, 64, 0); // sustain
        fluid_synth_cc(fSynth, ch, 66, 0); // sostenuto
    }
    fluid_synth_all_notes_off(fSynth, -1);
    fEnded = true;
}

bool TMidiPlayer::RenderBlock() {
    const uint64_t end = fPos + kBlock;
    const std::vector<TMidiEvent>& ev = fSong->fEvents;
    for (; fNextEvent < ev.size() && ev[fNextEvent].fFrame < end; ++fNextEvent)
        Send(ev[fNextEvent]);
    if (!fEnded && fSong->fEndFrame < end) EndSong();
    if (fluid_synth_write_s16(fSynth, kBlock, fBlockData, 0, 2, fBlockData, 1, 2) != FLUID_OK)
        return false;
    fBlockStart = fPos;
    fBlockValid = true;
    return true;
}

int64_t TMidiPlayer::Read(int16_t* out, int64_t frames) {
    if (!fSynth) return -1;
    int64_t done = 0;
    while (done < frames && fPos < fTotal) {
        if (!fBlockValid || fPos >= fBlockStart + kBlock) {
            if (!RenderBlock()) return done ? done : -1;
        }
        const uint64_t in = fPos - fBlockStart;
        const int64_t n =
            int64_t(std::min<uint64_t>({kBlock - in, uint64_t(frames - done), fTotal - fPos}));
        std::memcpy(out + done * 2, fBlockData + in * 2, size_t(n) * 4);
        done += n;
        fPos += uint64_t(n);
    }
    return done;
}

bool TMidiPlayer::Seek(uint64_t frame) {
    if (!fSynth || frame > fTotal || !Rebuild()) return false;
    Restore(frame);
    return true;
}

// On a silent synthesizer in its power-on state: gives every channel the programs,
// controllers and sysex settings the song has sent before `frame`, and sounds its notes.
void TMidiPlayer::Restore(uint64_t frame) {
    enum : uint8_t { kOff, kHeld, kSustained };
    uint8_t state[16][128] = {};
    uint8_t velocity[16][128] = {};
    bool pedal[16] = {};
    const std::vector<TMidiEvent>& ev = fSong->fEvents;
    size_t i = 0;
    for (; i < ev.size() && ev[i].fFrame < frame; ++i) {
        const TMidiEvent& e = ev[i];
        const int ch = e.fStatus & 0x0F, kind = e.fStatus & 0xF0;
        if (kind == 0x90 && e.fData2) {
            state[ch][e.fData1] = kHeld;
            velocity[ch][e.fData1] = e.fData2;
        } else if (kind == 0x80 || kind == 0x90) {
            if (state[ch][e.fData1] == kHeld) state[ch][e.fData1] = pedal[ch] ? kSustained : kOff;
        } else if (kind != 0xA0) {
            if (kind == 0xB0 && e.fData1 == 64) {
                pedal[ch] = e.fData2 >= 64;
                if (!pedal[ch])
                    for (uint8_t& s : state[ch])
                        if (s == kSustained) s = kOff;
            } else if (kind == 0xB0 && (e.fData1 == 120 || e.fData1 == 123)) {
                for (uint8_t& s : state[ch])
                    s = kOff; // all sound off, all notes off
            }
            Send(e);
        }
    }
    fNextEvent = i;
    fEnded = false;
    if (frame > fSong->fEndFrame) {
        EndSong(); // in the tail: the song's notes have been released already
    } else {
        // The notes sounding at the target start again there, with their pedal state.
        for (int ch = 0; ch < 16; ++ch)
            for (int key = 0; key < 128; ++key) {
                if (state[ch][key] == kOff) continue;
                fluid_synth_noteon(fSynth, ch, key, velocity[ch][key]);
                if (state[ch][key] == kSustained) fluid_synth_noteoff(fSynth, ch, key);
            }
    }
    fPos = frame;
    fBlockValid = false;
}
