// The MIDI song parser alone on mutated SMF and RMID files: besides not crashing, what it
// accepts must be playable as it stands (events in time order, inside the song, sysex
// messages where their index says).
#include "MidiSong.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint32_t rate = size ? 8000 + uint32_t(data[0]) * 344 : 44100; // 8 to ~96 kHz
    const std::vector<uint8_t> smf = ExtractSmf(data, size);
    TMidiSong song;
    if (!ParseMidiSong(smf.data(), smf.size(), rate, song)) return 0;
    uint64_t last = 0;
    for (const TMidiEvent& e : song.fEvents) {
        if (e.fFrame < last || e.fFrame > song.fEndFrame) std::abort();
        last = e.fFrame;
        if (e.fStatus == 0xF0 && (e.fSysex + 1 >= song.fSysexStart.size() ||
                                  song.fSysexStart[e.fSysex + 1] > song.fSysexBytes.size()))
            std::abort();
        if (e.fStatus < 0x80 || (e.fStatus > 0xEF && e.fStatus != 0xF0) ||
            ((e.fData1 | e.fData2) & 0x80))
            std::abort();
    }
    return 0;
}
