#pragma once
// How many frames FFmpeg's WMA (v1/v2) decoder gives for a file, from the superframe headers
// alone: opening a long file no longer decodes it twice to learn its exact length.
//
// A superframe holds a 4-bit count of the frames that end in it; the decoder gives that
// many frames of `frame_len` samples, one less when it has no bit reservoir carried over
// (the first superframe). Without the bit reservoir every superframe is one frame. The
// decoder holds the first frame back as its overlap, so the total is one frame less.

#include <cstdint>

class TWmaFrameCounter {
public:
    // `version` 1 or 2; `extradata` is the stream's codec private data.
    TWmaFrameCounter(int version, int sampleRate, const uint8_t* extradata, int extradataSize,
                     int blockAlign);
    void AddPacket(const uint8_t* data, int size);
    uint64_t Frames() const {
        return fFrames > uint64_t(fFrameLen) ? fFrames - uint64_t(fFrameLen) : 0;
    }
    int FrameLength() const { return fFrameLen; }

private:
    void AddSuperframe(const uint8_t* data, int size);
    int fFrameLen = 2048;
    int fBlockAlign = 0;
    bool fReservoir = false;
    bool fCarried = false; // the decoder holds the end of the previous superframe
    uint64_t fFrames = 0;
};
