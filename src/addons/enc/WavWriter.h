#pragma once
// A PCM WAVE writer fed 16-bit samples and writing them at 8, 16, 24 or 32 bits (32 also as
// floating point). To a file (sizes filled in at the end) or to a byte sink such as a pipe
// (sizes left at their maximum).

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

class TWavWriter {
public:
    using TSink = std::function<bool(const uint8_t*, size_t)>;
    ~TWavWriter();
    bool OpenFile(const std::string& path, uint32_t freq, uint32_t chans, uint32_t widthBytes,
                  bool isFloat = false);
    bool OpenStream(TSink sink, uint32_t freq, uint32_t chans, uint32_t widthBytes,
                    bool isFloat = false);
    bool Write(const int16_t* samples, size_t count);
    // Completes the header of a file and closes it; false when the file is incomplete.
    bool Finish();

private:
    bool Header(uint32_t dataBytes);
    bool Put(const uint8_t* p, size_t n);
    FILE* fFile = nullptr;
    TSink fSink;
    uint32_t fFreq = 0, fChans = 0, fWidth = 2;
    bool fFloat = false; // 32-bit IEEE float samples (format 3)
    uint64_t fData = 0;
    bool fOk = false;
    std::vector<uint8_t> fBuf;
};
