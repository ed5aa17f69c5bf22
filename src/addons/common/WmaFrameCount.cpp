#include "WmaFrameCount.h"

TWmaFrameCounter::TWmaFrameCounter(int version, int sampleRate, const uint8_t* extradata,
                                   int extradataSize, int blockAlign)
    : fBlockAlign(blockAlign) {
    int bits = 11;
    if (sampleRate <= 16000)
        bits = 9;
    else if (sampleRate <= 22050 || (sampleRate <= 32000 && version == 1))
        bits = 10;
    fFrameLen = 1 << bits;
    // The decoder's flags word: at offset 2 of v1's four bytes, 4 of v2's six.
    const int at = version == 1 ? 2 : 4;
    if (extradata && extradataSize >= at + 2) {
        const int flags = extradata[at] | extradata[at + 1] << 8;
        fReservoir = (flags & 0x0002) != 0;
    }
}

void TWmaFrameCounter::AddPacket(const uint8_t* data, int size) {
    if (!data || size <= 0) return;
    if (fBlockAlign <= 0) { // each packet is one superframe
        AddSuperframe(data, size);
        return;
    }
    for (int at = 0; at < size; at += fBlockAlign) // the decoder takes block_align bytes at a time
        AddSuperframe(data + at, size - at < fBlockAlign ? size - at : fBlockAlign);
}

void TWmaFrameCounter::AddSuperframe(const uint8_t* data, int size) {
    if (!fReservoir) {
        fFrames += uint64_t(fFrameLen);
        return;
    }
    const int count = (data[0] & 0x0F) - (fCarried ? 0 : 1);
    if (count < 0) { // the decoder refuses it and starts over
        fCarried = false;
        return;
    }
    fFrames += uint64_t(count) * uint64_t(fFrameLen);
    fCarried = size > 1;
}
