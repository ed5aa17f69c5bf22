#pragma once
// What every engine fuzz target does with a channel that opened: read some of it, seek
// where the input says, ask for the spectrum and the tags. Bounded, so a huge claimed
// length cannot make one input run for long.

#include "Engine.h"

#include <cstddef>
#include <cstdint>
#include <vector>

inline void ExerciseChannel(HORVCHANNEL h, const uint8_t* data, size_t size) {
    if (!h) return;
    TOrvChannelInfo info{};
    OrvChannelGetInfo(h, &info);
    std::vector<int16_t> buf(4096);
    for (int i = 0; i < 16; ++i)
        if (OrvChannelGetData(h, buf.data(), uint32_t(buf.size() * 2)) == ORV_DATA_ERROR) break;
    const uint64_t len = OrvChannelGetLength(h, ORV_POS_BYTE);
    if (size >= 4) {
        const uint32_t where = uint32_t(data[size - 1]) | uint32_t(data[size - 2]) << 8;
        const uint64_t target = len == ORV_POS_ERROR ? where : len * where / 65535;
        OrvChannelSetPosition(h, target, ORV_POS_BYTE);
        OrvChannelSetPosition(h, len == ORV_POS_ERROR ? 0 : len + 1000, ORV_POS_BYTE);
    }
    float fft[1024];
    OrvChannelGetData(h, fft, ORV_DATA_FFT2048 | ORV_DATA_FFT_REMOVEDC);
    OrvChannelGetLevel(h);
    for (uint32_t t :
         {uint32_t(ORV_TAG_ID3), uint32_t(ORV_TAG_OGG), uint32_t(ORV_TAG_MUSIC_NAME),
          uint32_t(ORV_TAG_MUSIC_MESSAGE), uint32_t(ORV_TAG_MUSIC_INST), ORV_TAG_MUSIC_SAMPLE + 3u})
        OrvChannelGetTags(h, t);
    OrvStreamFree(h);
}
