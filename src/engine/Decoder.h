#pragma once
// What the channel pulls from: the core decoders (MPEG audio, Ogg Vorbis, sndfile formats,
// tracker modules) and the procedure-fed streams of add-ons implement this.
// Positions are byte positions of the channel's 16-bit interleaved samples.

#include "ByteSource.h"
#include "Engine.h"

#include <cstdint>
#include <memory>
#include <string>

class TDecoder {
public:
    virtual ~TDecoder() = default;
    uint32_t Freq = 0;
    uint32_t Chans = 0;
    uint32_t CType = 0;

    // Up to `frames` frames; 0 at the end; <0 on a decoding error (treated as the end).
    virtual int64_t Read(int16_t* buffer, int64_t frames) = 0;
    virtual bool Seek(uint64_t bytePos) = 0;
    virtual uint64_t Length() = 0;   // bytes, ORV_POS_ERROR when unknown
    virtual uint64_t Position() = 0; // byte position of the next frame Read gives
    virtual bool SetAttribute(uint32_t, float) { return false; }
    virtual bool GetAttribute(uint32_t, float*) { return false; }
    virtual const char* Tags(uint32_t) { return nullptr; }

    uint32_t BlockAlign() const { return Chans * 2; }
};

// A decoder counting its frames itself; subclasses read and seek by frame.
class TFrameDecoder : public TDecoder {
public:
    int64_t Read(int16_t* buffer, int64_t frames) override {
        const int64_t n = ReadFrames(buffer, frames);
        if (n > 0) fFrame += uint64_t(n);
        return n;
    }
    bool Seek(uint64_t bytePos) override {
        const uint64_t frame = bytePos / BlockAlign();
        if (fLengthFrames != ORV_POS_ERROR && frame > fLengthFrames) return false;
        if (!SeekFrame(frame)) return false;
        fFrame = frame;
        return true;
    }
    uint64_t Length() override {
        return fLengthFrames == ORV_POS_ERROR ? ORV_POS_ERROR : fLengthFrames * BlockAlign();
    }
    uint64_t Position() override { return fFrame * BlockAlign(); }

protected:
    virtual int64_t ReadFrames(int16_t* buffer, int64_t frames) = 0;
    virtual bool SeekFrame(uint64_t frame) = 0;
    uint64_t fLengthFrames = ORV_POS_ERROR;
    uint64_t fFrame = 0;
};

// Openers of the core formats. Each checks the content first and returns null (with
// *error set) when the data is not its format or is unusable.
std::unique_ptr<TDecoder> OpenMpegDecoder(std::unique_ptr<TByteSource>& src, int32_t* error);
std::unique_ptr<TDecoder> OpenVorbisDecoder(std::unique_ptr<TByteSource>& src, int32_t* error);
std::unique_ptr<TDecoder> OpenSndfileDecoder(std::unique_ptr<TByteSource>& src, int32_t* error);
std::unique_ptr<TDecoder> OpenModuleDecoder(std::unique_ptr<TByteSource>& src, uint32_t flags,
                                            uint32_t freq, int32_t* error);
// libvorbisfile's error codes in words (the library has no such function).
const char* VorbisReason(int code);
// Procedure-fed stream (add-ons, tempo wrapper).
std::unique_ptr<TDecoder> MakeProcsDecoder(uint32_t freq, uint32_t chans,
                                           const TOrvStreamProcs& procs, void* user);

// How log lines name what a decoder reads.
inline std::string SourceLabel(const TByteSource& src) {
    return src.FileName().empty() ? std::string("data in memory") : "\"" + src.FileName() + "\"";
}

// Sanity limits every opener applies to what a file claims.
inline bool PlausibleFormat(long long freq, long long chans) {
    return freq >= 1000 && freq <= 384000 && chans >= 1 && chans <= 8;
}
