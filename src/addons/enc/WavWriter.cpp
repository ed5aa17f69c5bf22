/*
 * Converts each batch of 16-bit samples to the chosen width in a reused buffer and sends it
 * through Put, to the FILE when one is open, else to the sink. Opening writes a header first;
 * Finish pads the data and, for files only, seeks back and rewrites the header with the counted
 * size, then refuses further writes.
 */
#include "WavWriter.h"

#include <cstring>

namespace {
void Le(std::vector<uint8_t>& b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
} // namespace

TWavWriter::~TWavWriter() {
    Finish();
}

bool TWavWriter::Put(const uint8_t* p, size_t n) {
    if (fFile) return std::fwrite(p, 1, n, fFile) == n;
    return fSink && fSink(p, n);
}

bool TWavWriter::Header(uint32_t dataBytes) {
    // Float is not plain PCM: its fmt chunk carries the (empty) extension size and a fact
    // chunk gives the frame count, as readers of such files expect.
    const uint32_t fmtBytes = fFloat ? 18 : 16;
    const uint32_t factBytes = fFloat ? 12 : 0;
    // Bytes after the RIFF size field that are not sample data: 36 for integer PCM, 50 for float.
    const uint32_t overhead = 4 + 8 + fmtBytes + factBytes + 8;
    std::vector<uint8_t> h;
    h.insert(h.end(), {'R', 'I', 'F', 'F'});
    Le(h, dataBytes > 0xFFFFFFFFu - overhead ? 0xFFFFFFFFu : dataBytes + overhead, 4);
    h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Le(h, fmtBytes, 4);
    Le(h, fFloat ? 3 : 1, 2); // IEEE float or integer PCM
    Le(h, fChans, 2);
    Le(h, fFreq, 4);
    // Byte rate, e.g. 44100 Hz stereo 16-bit: 44100 * 2 * 2 = 176400.
    Le(h, fFreq * fChans * fWidth, 4);
    Le(h, fChans * fWidth, 2);
    Le(h, fWidth * 8, 2);
    if (fFloat) {
        Le(h, 0, 2);
        h.insert(h.end(), {'f', 'a', 'c', 't'});
        Le(h, 4, 4);
        // Sample frames, e.g. 800 data bytes of stereo float: 800 / (2 * 4) = 100.
        Le(h, fChans && fWidth ? dataBytes / (fChans * fWidth) : 0, 4);
    }
    h.insert(h.end(), {'d', 'a', 't', 'a'});
    Le(h, dataBytes, 4);
    return Put(h.data(), h.size());
}

bool TWavWriter::OpenFile(const std::string& path, uint32_t freq, uint32_t chans,
                          uint32_t widthBytes, bool isFloat) {
    fFile = std::fopen(path.c_str(), "wb");
    if (!fFile) return false;
    fFloat = isFloat && widthBytes == 4;
    fFreq = freq;
    fChans = chans;
    fWidth = widthBytes;
    fOk = Header(0);
    return fOk;
}

bool TWavWriter::OpenStream(TSink sink, uint32_t freq, uint32_t chans, uint32_t widthBytes,
                            bool isFloat) {
    fSink = std::move(sink);
    fFloat = isFloat && widthBytes == 4;
    fFreq = freq;
    fChans = chans;
    fWidth = widthBytes;
    // With integer PCM the RIFF size becomes exactly 0xFFFFFFFF (this data size plus 36); float's
    // larger overhead meets the clamp in Header instead.
    fOk = Header(0xFFFFFFFFu - 36); // unknown length: readers take data to the end
    return fOk;
}

bool TWavWriter::Write(const int16_t* samples, size_t count) {
    if (!fOk) return false;
    fBuf.resize(count * fWidth);
    uint8_t* o = fBuf.data();
    for (size_t i = 0; i < count; ++i) {
        const int32_t s = samples[i];
        switch (fWidth) {
        case 1:
            *o++ = uint8_t((s >> 8) + 128);
            break;
        case 3:
            *o++ = 0;
            *o++ = uint8_t(s);
            *o++ = uint8_t(s >> 8);
            break;
        case 4:
            if (fFloat) {
                // Scales -32768 to -1.0 and 32767 to just under 1.0.
                const float f = float(s) / 32768.0f;
                std::memcpy(o, &f, 4); // little-endian hosts only, as the engine itself
                o += 4;
                break;
            }
            *o++ = 0;
            *o++ = 0;
            *o++ = uint8_t(s);
            *o++ = uint8_t(s >> 8);
            break;
        default:
            *o++ = uint8_t(s);
            *o++ = uint8_t(s >> 8);
        }
    }
    fOk = Put(fBuf.data(), fBuf.size());
    if (fOk) fData += fBuf.size();
    return fOk;
}

bool TWavWriter::Finish() {
    bool ok = fOk;
    if (fFile) {
        // A RIFF size is 32 bits: a longer recording keeps its data, with sizes at the limit.
        const uint32_t data = fData > 0xFFFFFFFFu - 36 ? 0xFFFFFFFFu - 36 : uint32_t(fData);
        if (data % 2) std::fputc(0, fFile); // chunk padding
        ok = ok && std::fseek(fFile, 0, SEEK_SET) == 0 && Header(data);
        // fclose stands first so the file is closed even when an earlier step already failed.
        ok = (std::fclose(fFile) == 0) && ok;
        fFile = nullptr;
    }
    // A stream's header keeps its maximum sizes; from here Write refuses until the writer is
    // opened again.
    fSink = nullptr;
    fOk = false;
    return ok;
}
