#pragma once
// The part every decoder add-on shares: a decoder gives 16-bit interleaved blocks, this class
// turns them into the engine's stream procedures with byte positions, a length that is never
// overrun, and seeking that lands on the exact frame asked for.

#include "AddonApi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Leaves new elements uninitialised on resize: decoders overwrite every sample they add, and
// zeroing each block first costs as much as copying it.
template <class T> struct TUninitAllocator : std::allocator<T> {
    template <class U> struct rebind { using other = TUninitAllocator<U>; };
    TUninitAllocator() = default;
    template <class U> TUninitAllocator(const TUninitAllocator<U>&) {}
    template <class U> void construct(U* p) { ::new (static_cast<void*>(p)) U; }
    template <class U, class... A> void construct(U* p, A&&... a) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
};
using TSampleBlock = std::vector<int16_t, TUninitAllocator<int16_t>>;

class TAddonDecoder {
public:
    virtual ~TAddonDecoder() = default;

    uint32_t fRate = 0, fChans = 0;
    uint64_t fTotalFrames = 0; // 0 when unknown
    std::string fOggTags;      // "KEY=value\0...\0\0", empty when none

    // Appends the next decoded block to `out`. `firstFrame` is set to the frame index of
    // the block's first frame when the decoder knows it (after a seek), else left at -1.
    // False at the end or on an error it cannot go past.
    virtual bool DecodeMore(TSampleBlock& out, int64_t& firstFrame) = 0;
    // Moves so that the next block starts at or before `frame`; the shared code decodes
    // and drops the rest. False when impossible.
    virtual bool SeekNear(uint64_t frame) = 0;

    // The shared stream logic, used by the procedures.
    int64_t Read(int16_t* out, int64_t frames);
    bool SeekBytes(uint64_t bytePos);
    uint64_t LengthBytes() const;
    uint64_t PositionBytes() const { return fNext * fChans * 2; }

private:
    bool Refill();
    TSampleBlock fPending;
    size_t fPendingPos = 0;
    uint64_t fNext = 0;      // frame index of the next frame Read() gives
    uint64_t fDropUntil = 0; // after a seek: frames before this are decoded and dropped
    bool fEnded = false;
};

// Wraps a decoder that opened into a channel; takes ownership (freed on failure too).
HORVCHANNEL CreateAddonChannel(TAddonDecoder* dec, bool mem, const void* file, uint32_t flags);
// Checks the flags every opener refuses; sets the error and returns false.
bool AddonFlagsOk(uint32_t flags);
// Checks what a decoder found before it becomes a channel; sets ORV_ERROR_FILEFORM.
bool AddonFormatOk(const TAddonDecoder& dec);

// A decoder with an `fInput` window and a `bool Open()` that reads the headers, opened on
// the stream opener's arguments; null with the error set (ORV_ERROR_FILEFORM when Open()
// refuses).
template <class TDecoder>
TDecoder* OpenDecoderOnInput(bool mem, const void* file, uint64_t offset, uint64_t length) {
    auto* d = new TDecoder;
    if (!d->fInput.Open(mem, file, offset, length)) {
        delete d;
        return nullptr;
    }
    if (!d->Open()) {
        delete d;
        OrvSetError(ORV_ERROR_FILEFORM);
        return nullptr;
    }
    return d;
}

// The stream opener of such a decoder: file or memory in, channel out.
template <class TDecoder>
HORVCHANNEL OpenAddonDecoder(bool mem, const void* file, uint64_t offset, uint64_t length,
                             uint32_t flags) {
    if (!AddonFlagsOk(flags)) return 0;
    TDecoder* d = OpenDecoderOnInput<TDecoder>(mem, file, offset, length);
    return d ? CreateAddonChannel(d, mem, file, flags) : 0;
}

#define ORV_ADDON_EXPORT extern "C" __attribute__((visibility("default")))
