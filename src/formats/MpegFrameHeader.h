#pragma once
// The four bytes that start every MPEG audio frame (layers I-III, MPEG-1, 2 and 2.5), read
// the same way by the decoder's format probe and by the quick tag reader.

#include <cstdint>

struct TMpegFrameHeader {
    int Version = 0; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    int Layer = 0;   // 1, 2 or 3
    int Rate = 0;    // samples per second
    int Kbps = 0;
    int Size = 0; // bytes of the whole frame, header included
    int Chans = 0;
    int SamplesPerFrame = 0;
};

// False for anything that is not a usable frame header (free format, reserved values, a
// frame too short to hold its own header and side information).
inline bool ParseMpegFrameHeader(const uint8_t* p, TMpegFrameHeader& h) {
    const uint32_t v = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    if ((v >> 21) != 0x7FF) return false;
    const int ver = int(v >> 19) & 3, lay = int(v >> 17) & 3, br = int(v >> 12) & 15,
              sr = int(v >> 10) & 3, pad = int(v >> 9) & 1, mode = int(v >> 6) & 3;
    if (ver == 1 || lay == 0 || br == 0 || br == 15 || sr == 3) return false;
    static const int rates[3] = {44100, 48000, 32000};
    static const int brTab[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    h.Version = ver;
    h.Layer = 4 - lay;
    h.Rate = rates[sr] >> (ver == 3 ? 0 : (ver == 2 ? 1 : 2));
    h.Kbps = brTab[ver == 3 ? 0 : 1][h.Layer - 1][br];
    h.Chans = mode == 3 ? 1 : 2;
    if (h.Layer == 1) {
        h.Size = (12000 * h.Kbps / h.Rate + pad) * 4;
        h.SamplesPerFrame = 384;
    } else if (h.Layer == 3 && ver != 3) {
        h.Size = 72000 * h.Kbps / h.Rate + pad;
        h.SamplesPerFrame = 576;
    } else {
        h.Size = 144000 * h.Kbps / h.Rate + pad;
        h.SamplesPerFrame = 1152;
    }
    return h.Size >= 24;
}
