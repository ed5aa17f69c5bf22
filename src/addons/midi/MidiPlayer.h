#pragma once
// Plays a parsed MIDI song through a FluidSynth synthesizer, frame-exactly: the events are
// sent between blocks of 64 frames, the song lasts to its last track's end plus a release
// tail, and a seek starts a fresh synthesizer, brings its channels to the state of the
// target and restarts the notes that sound there.

#include "MidiSong.h"

#include <fluidsynth.h>
#include <memory>
#include <string>
#include <vector>

class TMidiPlayer {
public:
    // The release tail after the song's end: the last notes fade out instead of being cut.
    static constexpr uint32_t kTailMs = 1000;

    TMidiPlayer(std::shared_ptr<const TMidiSong> song, uint32_t rate);
    ~TMidiPlayer();
    TMidiPlayer(const TMidiPlayer&) = delete;
    TMidiPlayer& operator=(const TMidiPlayer&) = delete;

    // (Re)builds the synthesizer with these soundfonts (none: silence) and goes back to the
    // current position. A font that does not load is left out.
    bool SetFonts(const std::vector<std::string>& fonts);
    int64_t Read(int16_t* out, int64_t frames); // stereo; 0 at the end, <0 on an error
    bool Seek(uint64_t frame);
    uint64_t TotalFrames() const { return fTotal; }
    uint64_t Position() const { return fPos; }

private:
    void Close();
    bool Rebuild();
    void Restore(uint64_t frame);
    void Send(const TMidiEvent& e);
    void EndSong();
    bool RenderBlock();

    static constexpr int kBlock = 64; // FluidSynth's own block: events land between blocks
    std::shared_ptr<const TMidiSong> fSong;
    uint32_t fRate;
    uint64_t fTotal;
    fluid_settings_t* fSettings = nullptr;
    fluid_synth_t* fSynth = nullptr;
    size_t fNextEvent = 0;
    bool fEnded = false; // notes released at the song's end
    uint64_t fPos = 0;   // frame Read() gives next
    int16_t fBlockData[kBlock * 2];
    uint64_t fBlockStart = 0;
    bool fBlockValid = false;
};
