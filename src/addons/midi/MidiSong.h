#pragma once
// A Standard MIDI File (or the SMF inside a RIFF RMID file) turned into one list of channel
// and sysex events timed in frames at an output rate, through the file's tempo map. Nothing
// in the file is trusted: chunk lengths are clamped to the data, a track ends at the first
// byte that cannot be read, and the event count and the song's duration are bounded.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TMidiEvent {
    uint64_t fFrame = 0; // output frame the event plays at
    uint32_t fSysex = 0; // status 0xF0: the message's index in TMidiSong
    uint8_t fStatus = 0; // 0x80..0xEF, or 0xF0 for a sysex message
    uint8_t fData1 = 0;
    uint8_t fData2 = 0;
};

struct TMidiSong {
    std::vector<TMidiEvent> fEvents; // in playing order
    // Sysex payloads (without the F0 and the final F7), one after the other: message i is
    // fSysexBytes[fSysexStart[i] .. fSysexStart[i + 1]).
    std::vector<uint8_t> fSysexBytes;
    std::vector<uint32_t> fSysexStart = {0};
    uint64_t fEndFrame = 0; // where the last track ends
};

// Bounds that keep a hostile file from taking unbounded memory or time.
constexpr size_t kMidiMaxEvents = 4u << 20;
constexpr uint64_t kMidiMaxSeconds = 24 * 3600;

// The SMF bytes inside `data`: `data` itself when it starts with MThd, or the "data" chunk
// of a RIFF RMID file. Empty when neither.
std::vector<uint8_t> ExtractSmf(const uint8_t* data, size_t size);

// Parses an SMF (formats 0, 1 and 2; PPQ or SMPTE timing) at `rate` frames per second.
// False, with a reason in `why`, for what is not a MIDI file or goes beyond the bounds.
bool ParseMidiSong(const uint8_t* data, size_t size, uint32_t rate, TMidiSong& song,
                   std::string* why = nullptr);
