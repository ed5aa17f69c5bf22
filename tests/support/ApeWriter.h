#pragma once
// A small Monkey's Audio writer for test fixtures (Debian ships no APE encoder). It writes
// the old file version 3.86 at the "fast" level: a 32-byte header, a seek table of frame
// offsets, then frames of 9216 blocks, each a CRC and adaptive Rice codes of the residuals of
// a first-order adaptive predictor, packed MSB-first into little-endian 32-bit words. Only
// 16-bit PCM, mono or stereo, any sample rate. The output is lossless: decoding it gives back
// the samples exactly.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace ape_writer {

constexpr uint16_t kVersion = 3860;       // Rice codes read bit by bit, no escape for long runs
constexpr uint16_t kLevelFast = 1000;     // the plain predictor, no neural-net filters
constexpr uint16_t kFlagNoWavHeader = 32; // the decoder makes the WAV header; none is stored
constexpr uint32_t kHeaderBytes = 32;

inline void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// CRC-32 (reflected 0xEDB88320), as zlib computes it.
inline uint32_t Crc32(const uint8_t* p, size_t n, uint32_t crc = 0xFFFFFFFFu) {
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return crc;
}

// Bits MSB-first into 32-bit words; the file stores each word little-endian.
class TBitWriter {
public:
    void Put(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i)
            PutBit((value >> i) & 1);
    }
    void PutZeros(uint32_t count) {
        while (count--)
            PutBit(0);
    }
    // Pads the last word with zero bits.
    void Finish() {
        if (fUsed) PutLe(fBytes, fWord << (32 - fUsed), 4);
        fWord = fUsed = 0;
    }
    std::vector<uint8_t> fBytes;

private:
    void PutBit(uint32_t bit) {
        fWord = (fWord << 1) | bit;
        if (++fUsed == 32) {
            PutLe(fBytes, fWord, 4);
            fWord = fUsed = 0;
        }
    }
    uint32_t fWord = 0;
    int fUsed = 0;
};

// Adaptive Rice coder: the parameter k follows a running sum of the coded values exactly as
// the decoder updates it, so both stay in step.
class TRiceEncoder {
public:
    void Encode(TBitWriter& bw, int32_t v) {
        const uint32_t x = v > 0 ? 2u * uint32_t(v) - 1 : 0u - 2u * uint32_t(v);
        bw.PutZeros(x >> fK); // unary high part, ended by a one
        bw.Put(1, 1);
        if (fK) bw.Put(x & ((1u << fK) - 1), int(fK));
        fSum += x - ((fSum + 8) >> 4);
        if (fSum < (fK ? 1u << (fK + 4) : 0u))
            --fK;
        else if (fSum >= (1u << (fK + 5)) && fK < 24)
            ++fK;
    }

private:
    uint32_t fK = 10, fSum = 1u << 14;
};

// The "fast" predictor run backwards: from the wanted output to the residual the decoder's
// predictor turns into it. Arithmetic wraps at 32 bits as the decoder's does.
class TFastPredictor {
public:
    int32_t Residual(int32_t sample) {
        const int32_t h1 = fLast, h2 = fPrev; // the last two differences
        fPrev = h1;
        if (fPos++ < 3) {
            fLast = fOut = sample;
            return sample;
        }
        const int32_t pred = int32_t(2u * uint32_t(h1) - uint32_t(h2));
        const int32_t scaled = int32_t(uint32_t(pred) * uint32_t(fCoeff)) >> 9;
        fLast = int32_t(uint32_t(sample) - uint32_t(fOut));
        const int32_t residual = int32_t(uint32_t(fLast) - uint32_t(scaled));
        fCoeff += (residual ^ pred) > 0 ? 1 : -1;
        fOut = sample;
        return residual;
    }

private:
    int32_t fLast = 0, fPrev = 0, fOut = 0, fCoeff = 375;
    uint32_t fPos = 0;
};

constexpr uint32_t kBlocksPerFrame = 9216; // fixed for this version and level

// One frame: the CRC of its PCM, then every residual of the first coded channel, then every
// one of the second. Stereo is coded as side (R - L) and mid (L + side / 2).
inline void EncodeFrame(const int16_t* pcm, uint32_t blocks, int chans, std::vector<uint8_t>& out) {
    std::vector<uint8_t> le;
    for (uint32_t i = 0; i < blocks * uint32_t(chans); ++i)
        PutLe(le, uint16_t(pcm[i]), 2);
    const uint32_t crc = ~Crc32(le.data(), le.size());
    TBitWriter bw;
    bw.Put(crc >> 1, 32); // the top bit would announce frame flags
    if (chans == 1) {
        TFastPredictor p;
        TRiceEncoder rice;
        for (uint32_t i = 0; i < blocks; ++i)
            rice.Encode(bw, p.Residual(pcm[i]));
    } else {
        std::vector<int32_t> side(blocks), mid(blocks);
        for (uint32_t i = 0; i < blocks; ++i) {
            side[i] = int32_t(pcm[2 * i + 1]) - pcm[2 * i];
            mid[i] = pcm[2 * i] + side[i] / 2;
        }
        TFastPredictor sideP, midP;
        TRiceEncoder first, second;
        for (uint32_t i = 0; i < blocks; ++i)
            first.Encode(bw, midP.Residual(mid[i]));
        for (uint32_t i = 0; i < blocks; ++i)
            second.Encode(bw, sideP.Residual(side[i]));
    }
    bw.Finish();
    out.insert(out.end(), bw.fBytes.begin(), bw.fBytes.end());
}

// Interleaved 16-bit samples (mono or stereo) as the bytes of an .ape file; empty when there
// is nothing to write or the layout is not one of these.
inline std::vector<uint8_t> Encode(const std::vector<int16_t>& pcm, int chans, uint32_t rate) {
    if ((chans != 1 && chans != 2) || pcm.empty() || pcm.size() % size_t(chans) != 0) return {};
    const uint32_t blocks = uint32_t(pcm.size() / size_t(chans));
    const uint32_t frames = (blocks + kBlocksPerFrame - 1) / kBlocksPerFrame;
    std::vector<uint8_t> body;
    std::vector<uint32_t> offsets;
    const uint32_t first = kHeaderBytes + 4 * frames;
    for (uint32_t f = 0; f < frames; ++f) {
        offsets.push_back(first + uint32_t(body.size()));
        const uint32_t n = std::min(kBlocksPerFrame, blocks - f * kBlocksPerFrame);
        EncodeFrame(pcm.data() + size_t(f) * kBlocksPerFrame * chans, n, chans, body);
    }
    std::vector<uint8_t> out = {'M', 'A', 'C', ' '};
    PutLe(out, kVersion, 2);
    PutLe(out, kLevelFast, 2);
    PutLe(out, kFlagNoWavHeader, 2);
    PutLe(out, uint32_t(chans), 2);
    PutLe(out, rate, 4);
    PutLe(out, 0, 4); // stored WAV header bytes
    PutLe(out, 0, 4); // stored WAV tail bytes
    PutLe(out, frames, 4);
    PutLe(out, blocks - (frames - 1) * kBlocksPerFrame, 4); // blocks in the last frame
    for (uint32_t o : offsets)
        PutLe(out, o, 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline bool WriteFile(const std::string& file, const std::vector<int16_t>& pcm, int chans,
                      uint32_t rate) {
    const std::vector<uint8_t> bytes = Encode(pcm, chans, rate);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return !bytes.empty() && bool(out);
}

} // namespace ape_writer
