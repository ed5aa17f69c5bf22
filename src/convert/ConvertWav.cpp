/*
 * Builds the 44-byte RIFF/WAVE header for integer PCM and widens 16-bit samples to 8, 24 or 32
 * bits, all little-endian.
 */
#include "ConvertWav.h"

namespace {
// Appends the low `bytes` bytes of v, lowest first: 16 in 4 bytes gives 10 00 00 00.
void PutLe(QByteArray& b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}
} // namespace

QByteArray WavHeader(uint32_t freq, uint32_t chans, int bits, uint64_t dataBytes) {
    // kWavSizeUnknown marks a stream whose length is not yet known, and both size fields then hold
    // 0xFFFFFFFF.
    const bool unknown = dataBytes == kWavSizeUnknown;
    // A RIFF size is 32 bits: a longer file keeps its data, with the sizes at the limit.
    const uint32_t data = unknown                   ? 0xFFFFFFFFu
                          : dataBytes > 0xFFFFFFF0u ? 0xFFFFFFF0u
                                                    : uint32_t(dataBytes);
    QByteArray h("RIFF");
    // The RIFF size counts everything after its own field: 36 header bytes, the data, and a pad
    // byte when the data is odd. 1001 data bytes give 1038.
    PutLe(h, unknown ? 0xFFFFFFFFu : 36 + data + (data & 1), 4);
    h.append("WAVEfmt ");
    PutLe(h, 16, 4);
    PutLe(h, 1, 2); // integer PCM
    PutLe(h, chans, 2);
    PutLe(h, freq, 4);
    // At 44100 Hz, 2 channels and 16 bits, the byte rate is 176400 and the block align is 4.
    PutLe(h, freq * chans * uint32_t(bits / 8), 4);
    PutLe(h, chans * uint32_t(bits / 8), 2);
    PutLe(h, uint32_t(bits), 2);
    h.append("data");
    PutLe(h, data, 4);
    return h;
}

void WidenSamples(const int16_t* samples, size_t count, int bits, QByteArray& out) {
    const int bytes = bits / 8;
    out.resize(qsizetype(count * size_t(bytes)));
    char* p = out.data();
    for (size_t i = 0; i < count; ++i) {
        const int32_t s = samples[i];
        // 8-bit WAV is unsigned, so the high byte is offset by 128: -32768 becomes 0 and 32767
        // becomes 255. Wider samples are shifted up by bits − 16 and written low byte first, so at
        // 24 bits a sample of 1 becomes 00 01 00.
        if (bits == 8)
            *p++ = char(uint8_t((s >> 8) + 128));
        else
            for (int k = 0; k < bytes; ++k)
                *p++ = char(uint8_t((uint32_t(s) << (bits - 16)) >> (8 * k)));
    }
}
