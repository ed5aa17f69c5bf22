// orv_wv.so: WavPack through libwavpack (no correction file), as 16-bit samples.

#include "AddonDeclarations.h"
#include "AddonDecoder.h"
#include "AddonInput.h"
#include "AddonLog.h"

#include <wavpack/wavpack.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Decodes a WavPack stream with libwavpack and turns every sample into a 16-bit value. libwavpack
// reads through the static callbacks at the end of the class, and each callback reaches fInput
// through the `this` pointer passed as the reader id. Open() must succeed before DecodeMore or
// SeekNear is called, because both use fContext.
class TWvDecoder : public TAddonDecoder {
public:
    // fContext stays null when Open fails, so only a successfully opened decoder closes a context.
    ~TWvDecoder() override {
        if (fContext) WavpackCloseFile(fContext);
    }
    TAddonInput fInput;
    WavpackContext* fContext = nullptr;
    WavpackStreamReader64 fReader{};
    // This is how far a stored sample is shifted right to reach 16 bits, and a negative value
    // means a left shift. For example, 3 bytes give 24 - 16 = 8, so 0x123456 becomes 0x1234, and 1
    // byte gives -8.
    int fShift = 0;
    bool fFloat = false;
    // Scratch buffer of interleaved 32-bit samples, reused across calls.
    std::vector<int32_t> fRaw;

    bool Open() {
        // The write, truncate and close slots stay null because this reader only reads.
        fReader = {ReadCb,     nullptr,  PosCb,     SetAbsCb, SetRelCb,
                   PushBackCb, LengthCb, CanSeekCb, nullptr,  nullptr};
        char error[80] = {};
        fContext = WavpackOpenFileInputEx64(&fReader, this, nullptr, error, OPEN_NORMALIZE, 0);
        if (!fContext) {
            // A file that is not WavPack at all is another add-on's business: no reason then.
            uint8_t magic[4] = {};
            // The reason is logged only when the data starts with "wvpk", the tag that begins a
            // WavPack block.
            if (fInput.Seek(0) && fInput.Read(magic, 4) == 4 && std::memcmp(magic, "wvpk", 4) == 0)
                AddonLogReason("wv", error);
            return false;
        }
        fRate = WavpackGetSampleRate(fContext);
        fChans = uint32_t(WavpackGetNumChannels(fContext));
        fFloat = (WavpackGetMode(fContext) & MODE_FLOAT) != 0;
        const int bytes = WavpackGetBytesPerSample(fContext);
        if (bytes < 1 || bytes > 4) return false;
        fShift = bytes * 8 - 16;
        const int64_t n = WavpackGetNumSamples64(fContext);
        // A negative count means the length is unknown, and it is stored as 0.
        fTotalFrames = n > 0 ? uint64_t(n) : 0;
        return true;
    }
    bool DecodeMore(TSampleBlock& out, int64_t&) override {
        constexpr uint32_t kFrames = 4096;
        // The unpacker writes one int32 per channel per frame, so the buffer holds kFrames times
        // fChans values.
        fRaw.resize(size_t(kFrames) * fChans);
        const uint32_t got = WavpackUnpackSamples(fContext, fRaw.data(), kFrames);
        // Zero frames means the end of the data or a failure, and either one stops decoding.
        if (got == 0) return false;
        out.resize(size_t(got) * fChans);
        for (size_t i = 0; i < out.size(); ++i) {
            const int32_t s = fRaw[i];
            if (fFloat) {
                float f;
                std::memcpy(&f, &s, sizeof f);
                // OPEN_NORMALIZE gives floats in ±1.0. A value of 1.0 scales to 32768, which the
                // clamp lowers to 32767.
                out[i] = int16_t(std::lrintf(std::clamp(f * 32768.0f, -32768.0f, 32767.0f)));
            } else {
                out[i] = int16_t(fShift >= 0 ? s >> fShift : s << -fShift);
            }
        }
        return true;
    }
    bool SeekNear(uint64_t frame) override {
        return WavpackSeekSample64(fContext, int64_t(frame)) != 0;
    }

    static TAddonInput& In(void* id) { return static_cast<TWvDecoder*>(id)->fInput; }
    static int32_t ReadCb(void* id, void* data, int32_t n) {
        return n > 0 ? int32_t(In(id).Read(data, size_t(n))) : 0;
    }
    static int64_t PosCb(void* id) { return In(id).Tell(); }
    // libwavpack expects 0 on success and -1 on failure.
    static int SetAbsCb(void* id, int64_t pos) { return In(id).Seek(pos) ? 0 : -1; }
    static int SetRelCb(void* id, int64_t delta, int mode) {
        TAddonInput& in = In(id);
        // For SEEK_END the base is the size: a delta of -10 on 1000 bytes seeks to 990.
        const int64_t base = mode == SEEK_SET ? 0 : mode == SEEK_CUR ? in.Tell() : in.Size();
        return in.Seek(base + delta) ? 0 : -1;
    }
    static int PushBackCb(void* id, int c) { // the byte just read: step back over it
        return In(id).Seek(In(id).Tell() - 1) ? c : EOF;
    }
    static int64_t LengthCb(void* id) { return In(id).Size(); }
    static int CanSeekCb(void*) { return 1; }
};

} // namespace

ORV_ADDON_EXPORT HORVCHANNEL OrvWV_StreamCreateFile(bool mem, const void* file, uint64_t offset,
                                                    uint64_t length, uint32_t flags) {
    return OpenAddonDecoder<TWvDecoder>(mem, file, offset, length, flags);
}

ORV_ADDON_EXPORT const TOrvAddonDescriptor* OrvAddonGetDescriptor() {
    static const TOrvAddonEntry entries[] = {ORV_ADDON_ENTRY(OrvWV_StreamCreateFile)};
    static const TOrvAddonDescriptor desc =
        OrvAddonDescribe(kOrvWvAddon, OrvWV_StreamCreateFile, entries);
    return &desc;
}
