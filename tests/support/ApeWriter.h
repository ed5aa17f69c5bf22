#pragma once
// A small Monkey's Audio writer for test fixtures (Debian ships no APE encoder). 16-bit PCM,
// mono or stereo, any sample rate, at the "fast" level (no neural-net filters); decoding the
// output gives back the samples exactly. Two file versions:
// - 3.86: a 32-byte header, a seek table, frames of 9216 blocks; each frame is a CRC and
//   adaptive Rice codes (read bit by bit) of the residuals of a first-order predictor.
// - 3.99, what current encoders write: a descriptor and header, a seek table, frames of any
//   size; each frame is a CRC the decoder checks and range-coded residuals of the adaptive
//   predictor that mixes both channels. The descriptor's MD5 is left zero (not computed).
// In both, frame bytes are 32-bit words stored little-endian, and stereo is coded as side
// (R - L) and mid (L + side / 2).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace ape_writer {

enum class TVersion : uint16_t { Old3860 = 3860, Current3990 = 3990 };

constexpr uint32_t kOldBlocksPerFrame = 9216;   // fixed for 3.86 at the fast level
constexpr uint32_t kBlocksPerFrame = 73728 * 4; // what 3.99 encoders choose
constexpr uint16_t kLevelFast = 1000;
constexpr uint16_t kFlagNoWavHeader = 32; // the decoder makes the WAV header; none is stored

// Bytes before the seek table.
constexpr uint32_t HeaderBytes(TVersion v) {
    return v == TVersion::Old3860 ? 32 : 52 + 24;
}

inline void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

inline void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 3; i >= 0; --i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// The frame CRC: CRC-32 (zlib's) of the frame's PCM as little-endian interleaved samples,
// shifted right once; a set top bit would announce frame flags.
inline uint32_t FrameCrc(const int16_t* pcm, size_t samples) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < samples * 2; ++i) {
        crc ^= uint8_t(uint16_t(pcm[i / 2]) >> (8 * (i % 2)));
        for (int b = 0; b < 8; ++b)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc >> 1;
}

// Unsigned code of a residual: 1, 3, 5... for 1, 2, 3...; 0, 2, 4... for 0, -1, -2...
inline uint32_t Unsigned(int32_t v) {
    return v > 0 ? 2u * uint32_t(v) - 1 : 0u - 2u * uint32_t(v);
}

// Wrapping 32-bit arithmetic, as the decoder computes.
inline int32_t Wrap(int64_t v) {
    return int32_t(uint32_t(uint64_t(v)));
}

// Inverse sign, as the predictors adapt: -1 for positive, 1 for negative.
inline int32_t InvSign(int32_t v) {
    return (v < 0) - (v > 0);
}

// Both versions move their Rice parameter k by one when the running sum of coded values
// leaves [2^(k+4), 2^(k+5)).
inline void AdaptK(uint32_t& k, uint32_t sum) {
    if (sum < (k ? 1u << (k + 4) : 0u))
        --k;
    else if (sum >= (1u << (k + 5)) && k < 24)
        ++k;
}

// ---- 3.86 -------------------------------------------------------------------------------

// Bits MSB-first into 32-bit words, each stored little-endian.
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

// Adaptive Rice codes: the parameter k follows a running sum exactly as the decoder's does.
class TRiceEncoder {
public:
    void Encode(TBitWriter& bw, int32_t v) {
        const uint32_t x = Unsigned(v);
        bw.PutZeros(x >> fK); // unary high part, ended by a one
        bw.Put(1, 1);
        if (fK) bw.Put(x & ((1u << fK) - 1), int(fK));
        fSum += x - ((fSum + 8) >> 4);
        AdaptK(fK, fSum);
    }

private:
    uint32_t fK = 10, fSum = 1u << 14;
};

// The 3.86 "fast" predictor run backwards: from the wanted output to the residual that the
// decoder's predictor turns into it.
class TFastPredictor {
public:
    int32_t Residual(int32_t sample) {
        const int32_t h1 = fLast, h2 = fPrev; // the last two differences
        fPrev = h1;
        if (fPos++ < 3) {
            fLast = fOut = sample;
            return sample;
        }
        const int32_t pred = Wrap(2 * int64_t(h1) - h2);
        const int32_t scaled = Wrap(int64_t(pred) * fCoeff) >> 9;
        fLast = Wrap(int64_t(sample) - fOut);
        const int32_t residual = Wrap(int64_t(fLast) - scaled);
        fCoeff += (residual ^ pred) > 0 ? 1 : -1;
        fOut = sample;
        return residual;
    }

private:
    int32_t fLast = 0, fPrev = 0, fOut = 0, fCoeff = 375;
    uint32_t fPos = 0;
};

// A 3.86 frame: the CRC, then every residual of the mid (or mono) channel, then every one
// of the side channel.
inline void EncodeOldFrame(const int16_t* pcm, uint32_t blocks, int chans,
                           std::vector<uint8_t>& out) {
    TBitWriter bw;
    bw.Put(FrameCrc(pcm, size_t(blocks) * size_t(chans)), 32);
    TRiceEncoder first, second;
    TFastPredictor firstP, secondP;
    if (chans == 1) {
        for (uint32_t i = 0; i < blocks; ++i)
            first.Encode(bw, firstP.Residual(pcm[i]));
    } else {
        std::vector<int32_t> side(blocks), mid(blocks);
        for (uint32_t i = 0; i < blocks; ++i) {
            side[i] = int32_t(pcm[2 * i + 1]) - pcm[2 * i];
            mid[i] = pcm[2 * i] + side[i] / 2;
        }
        for (uint32_t i = 0; i < blocks; ++i)
            first.Encode(bw, firstP.Residual(mid[i]));
        for (uint32_t i = 0; i < blocks; ++i)
            second.Encode(bw, secondP.Residual(side[i]));
    }
    bw.Finish();
    out.insert(out.end(), bw.fBytes.begin(), bw.fBytes.end());
}

// ---- 3.99 -------------------------------------------------------------------------------

// A range coder with the decoder's 32-bit arithmetic: 7 bits of precision to start, 8 more
// each time the range falls to 2^23 or below. The low end is kept as bytes with one leading
// zero bit (so the 7-bit start is byte aligned) and carries run back into them.
class TRangeEncoder {
public:
    // The decoder's culfreq/update pair: symbol [low, low + size) out of `total`.
    void Encode(uint32_t low, uint32_t size, uint32_t total) {
        Normalize();
        const uint32_t r = fRange / total;
        Add(uint64_t(r) * low);
        fRange = r * size;
    }
    void EncodeBits(uint32_t value, int bits) { Encode(value, 1, 1u << bits); }

    // The coded bytes: the low end at full precision, then zero bits.
    std::vector<uint8_t> Finish() {
        for (int i = 3; i >= 0; --i)
            fBytes.push_back(uint8_t(fLow >> (8 * i)));
        fBytes.erase(fBytes.begin(), fBytes.begin() + 3); // the leading bytes above 2^7
        std::vector<uint8_t> out(fBytes.size());
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = uint8_t(fBytes[i] << 1 | (i + 1 < out.size() ? fBytes[i + 1] >> 7 : 0));
        return out;
    }

private:
    void Normalize() {
        while (fRange <= (1u << 23)) {
            fBytes.push_back(uint8_t(fLow >> 24));
            fLow = (fLow << 8) & 0xFFFFFFFFu;
            fRange <<= 8;
        }
    }
    void Add(uint64_t v) {
        fLow += v;
        if (fLow >> 32) { // carry into the bytes already out; 0xFF bytes roll over to 0
            fLow &= 0xFFFFFFFFu;
            for (size_t i = fBytes.size(); i > 0;)
                if (++fBytes[--i] != 0) break;
        }
    }
    std::vector<uint8_t> fBytes;
    uint64_t fLow = 0;
    uint32_t fRange = 1u << 7;
};

// 3.99 residual codes: a quotient by a pivot that follows the running sum, from a fixed
// table (larger quotients as one 16-bit step each, or escaped with 32 bits), then the
// remainder spread evenly over the pivot.
class TRangeRice {
public:
    void Encode(TRangeEncoder& rc, int32_t v) {
        static const uint16_t kCum[22] = {0,     19578, 36160, 48417, 56323, 60899, 63265, 64435,
                                          64971, 65232, 65351, 65416, 65447, 65466, 65476, 65482,
                                          65485, 65488, 65490, 65491, 65492, 65493};
        const uint32_t x = Unsigned(v);
        const uint32_t pivot = std::max(fSum >> 5, 1u);
        const uint32_t quotient = x / pivot, rest = x % pivot;
        if (quotient < 21) {
            rc.Encode(kCum[quotient], kCum[quotient + 1] - kCum[quotient], 1u << 16);
        } else if (quotient < 63) {
            rc.Encode(65472 + quotient, 1, 1u << 16);
        } else {
            rc.Encode(65535, 1, 1u << 16);
            rc.EncodeBits(quotient >> 16, 16);
            rc.EncodeBits(quotient & 0xFFFF, 16);
        }
        if (pivot < 0x10000) {
            rc.Encode(rest, 1, pivot);
        } else {
            int shift = 0;
            while (pivot >> shift & ~0xFFFFu)
                ++shift;
            rc.Encode(rest >> shift, 1, (pivot >> shift) + 1);
            rc.EncodeBits(rest & ((1u << shift) - 1), shift);
        }
        fSum += (x + 1) / 2 - ((fSum + 16) >> 5);
        AdaptK(fK, fSum);
    }

private:
    uint32_t fK = 10, fSum = 1u << 14;
};

// The 3.95+ predictor run backwards. Its history is one buffer for both channels, read at
// fixed offsets; stereo channels each also predict from the other's last output.
class TPredictor3950 {
public:
    // Stereo: `ch` 0 is the side channel, 1 the mid; side comes first for every block.
    int32_t StereoResidual(int32_t wanted, int ch) {
        const int delayA = ch ? 34 : 50, delayB = ch ? 26 : 42, adaptA = ch ? 14 : 18,
                  adaptB = ch ? 5 : 10;
        int32_t* buf = fHist + fPos;
        buf[delayA] = fLastA[ch];
        buf[adaptA] = InvSign(buf[delayA]);
        buf[delayA - 1] = Wrap(int64_t(buf[delayA]) - buf[delayA - 1]);
        buf[adaptA - 1] = InvSign(buf[delayA - 1]);
        int64_t predA = 0, predB = 0;
        for (int j = 0; j < 4; ++j)
            predA += int64_t(buf[delayA - j]) * fCoeffA[ch][j];
        buf[delayB] = Wrap(fFilterA[ch ^ 1] - int64_t(Wrap(int64_t(fFilterB[ch]) * 31) >> 5));
        buf[adaptB] = InvSign(buf[delayB]);
        buf[delayB - 1] = Wrap(int64_t(buf[delayB]) - buf[delayB - 1]);
        buf[adaptB - 1] = InvSign(buf[delayB - 1]);
        fFilterB[ch] = fFilterA[ch ^ 1];
        for (int j = 0; j < 5; ++j)
            predB += int64_t(buf[delayB - j]) * fCoeffB[ch][j];
        const int32_t pred = Wrap(int64_t(Wrap(predA)) + (Wrap(predB) >> 1)) >> 10;
        const int32_t decay = Wrap(int64_t(fFilterA[ch]) * 31) >> 5;
        const int32_t residual = Wrap(int64_t(wanted) - decay - pred);
        fLastA[ch] = Wrap(int64_t(residual) + pred);
        fFilterA[ch] = wanted;
        const int32_t sign = InvSign(residual);
        for (int j = 0; j < 4; ++j)
            fCoeffA[ch][j] = Wrap(int64_t(fCoeffA[ch][j]) + buf[adaptA - j] * sign);
        for (int j = 0; j < 5; ++j)
            fCoeffB[ch][j] = Wrap(int64_t(fCoeffB[ch][j]) + buf[adaptB - j] * sign);
        if (ch == 1) Advance();
        return residual;
    }

    int32_t MonoResidual(int32_t wanted) {
        int32_t* buf = fHist + fPos;
        buf[50] = fLastA[0];
        buf[49] = Wrap(int64_t(buf[50]) - buf[49]);
        int64_t predA = 0;
        for (int j = 0; j < 4; ++j)
            predA += int64_t(buf[50 - j]) * fCoeffA[0][j];
        const int32_t pred = Wrap(predA) >> 10;
        const int32_t decay = Wrap(int64_t(fFilterA[0]) * 31) >> 5;
        const int32_t residual = Wrap(int64_t(wanted) - decay - pred);
        fLastA[0] = Wrap(int64_t(residual) + pred);
        fFilterA[0] = wanted;
        buf[18] = InvSign(buf[50]);
        buf[17] = InvSign(buf[49]);
        const int32_t sign = InvSign(residual);
        for (int j = 0; j < 4; ++j)
            fCoeffA[0][j] = Wrap(int64_t(fCoeffA[0][j]) + buf[18 - j] * sign);
        Advance();
        return residual;
    }

private:
    static constexpr int kHistory = 512, kWindow = 50;
    void Advance() {
        if (++fPos == kHistory) { // keep the window the offsets reach back into
            std::memmove(fHist, fHist + kHistory, kWindow * sizeof(int32_t));
            fPos = 0;
        }
    }
    int32_t fHist[kHistory + kWindow + 1] = {};
    int fPos = 0;
    int32_t fLastA[2] = {}, fFilterA[2] = {}, fFilterB[2] = {};
    int32_t fCoeffA[2][4] = {{360, 317, -109, 98}, {360, 317, -109, 98}};
    int32_t fCoeffB[2][5] = {};
};

// A 3.99 frame: the CRC, one byte the decoder skips, then the range-coded residuals, block
// by block (side then mid for stereo).
inline void EncodeFrame(const int16_t* pcm, uint32_t blocks, int chans, std::vector<uint8_t>& out) {
    std::vector<uint8_t> be;
    PutBe32(be, FrameCrc(pcm, size_t(blocks) * size_t(chans)));
    be.push_back(0);
    TRangeEncoder rc;
    TRangeRice sideRice, midRice;
    TPredictor3950 p;
    for (uint32_t i = 0; i < blocks; ++i) {
        if (chans == 1) {
            midRice.Encode(rc, p.MonoResidual(pcm[i]));
            continue;
        }
        const int32_t side = int32_t(pcm[2 * i + 1]) - pcm[2 * i];
        const int32_t mid = pcm[2 * i] + side / 2;
        sideRice.Encode(rc, p.StereoResidual(side, 0));
        midRice.Encode(rc, p.StereoResidual(mid, 1));
    }
    const std::vector<uint8_t> coded = rc.Finish();
    be.insert(be.end(), coded.begin(), coded.end());
    be.resize((be.size() + 3) / 4 * 4, 0);
    for (size_t i = 0; i < be.size(); i += 4) // big-endian stream, little-endian words
        out.insert(out.end(), be.rbegin() + ptrdiff_t(be.size() - i - 4),
                   be.rbegin() + ptrdiff_t(be.size() - i));
}

// ---- the file ---------------------------------------------------------------------------

// Interleaved 16-bit samples as the bytes of an .ape file. `blocksPerFrame` 0 takes the
// version's usual size (3.86 has no other). Empty when there is nothing to write or the
// layout cannot be written.
inline std::vector<uint8_t> Encode(const std::vector<int16_t>& pcm, int chans, uint32_t rate,
                                   TVersion version = TVersion::Current3990,
                                   uint32_t blocksPerFrame = 0) {
    const bool old = version == TVersion::Old3860;
    if (!blocksPerFrame) blocksPerFrame = old ? kOldBlocksPerFrame : kBlocksPerFrame;
    if ((chans != 1 && chans != 2) || pcm.empty() || pcm.size() % size_t(chans) != 0 ||
        (old && blocksPerFrame != kOldBlocksPerFrame))
        return {};
    const uint32_t blocks = uint32_t(pcm.size() / size_t(chans));
    const uint32_t frames = (blocks + blocksPerFrame - 1) / blocksPerFrame;
    const uint32_t lastBlocks = blocks - (frames - 1) * blocksPerFrame;
    const uint32_t first = HeaderBytes(version) + 4 * frames;
    std::vector<uint8_t> body;
    std::vector<uint32_t> offsets;
    for (uint32_t f = 0; f < frames; ++f) {
        offsets.push_back(first + uint32_t(body.size()));
        const int16_t* at = pcm.data() + size_t(f) * blocksPerFrame * size_t(chans);
        const uint32_t n = f + 1 < frames ? blocksPerFrame : lastBlocks;
        old ? EncodeOldFrame(at, n, chans, body) : EncodeFrame(at, n, chans, body);
    }
    std::vector<uint8_t> out = {'M', 'A', 'C', ' '};
    PutLe(out, uint16_t(version), 2);
    if (old) {
        PutLe(out, kLevelFast, 2);
        PutLe(out, kFlagNoWavHeader, 2);
        PutLe(out, uint32_t(chans), 2);
        PutLe(out, rate, 4);
        PutLe(out, 0, 4); // stored WAV header bytes
        PutLe(out, 0, 4); // stored WAV tail bytes
        PutLe(out, frames, 4);
        PutLe(out, lastBlocks, 4);
    } else {
        PutLe(out, 0, 2);          // padding
        PutLe(out, 52, 4);         // descriptor bytes
        PutLe(out, 24, 4);         // header bytes
        PutLe(out, 4 * frames, 4); // seek table bytes
        PutLe(out, 0, 4);          // stored WAV header bytes
        PutLe(out, uint32_t(body.size()), 4);
        PutLe(out, 0, 4);               // audio bytes above 4 GB
        PutLe(out, 0, 4);               // stored WAV tail bytes
        out.resize(out.size() + 16, 0); // MD5, not computed
        PutLe(out, kLevelFast, 2);
        PutLe(out, kFlagNoWavHeader, 2);
        PutLe(out, blocksPerFrame, 4);
        PutLe(out, lastBlocks, 4);
        PutLe(out, frames, 4);
        PutLe(out, 16, 2); // bits per sample
        PutLe(out, uint32_t(chans), 2);
        PutLe(out, rate, 4);
    }
    for (uint32_t o : offsets)
        PutLe(out, o, 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline bool WriteFile(const std::string& file, const std::vector<int16_t>& pcm, int chans,
                      uint32_t rate, TVersion version = TVersion::Current3990,
                      uint32_t blocksPerFrame = 0) {
    const std::vector<uint8_t> bytes = Encode(pcm, chans, rate, version, blocksPerFrame);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return !bytes.empty() && bool(out);
}

} // namespace ape_writer
