// orv_mpc.so: Musepack (SV7 and SV8) through libmpcdec, as 16-bit samples.

#include "AddonDeclarations.h"
#include "AddonDecoder.h"
#include "AddonInput.h"

#include <mpc/mpcdec.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Open checks the Musepack signature and then hands libmpcdec a reader whose data pointer is this
// object, so each static callback reaches fInput through Self(). The destructor body frees fDemux
// before fInput is destroyed.
class TMpcDecoder : public TAddonDecoder {
public:
    ~TMpcDecoder() override {
        if (fDemux) mpc_demux_exit(fDemux);
    }
    TAddonInput fInput;
    mpc_reader fReader{};
    mpc_demux* fDemux = nullptr;
    MPC_SAMPLE_FORMAT fBuffer[MPC_DECODER_BUFFER_LENGTH];

    bool Open() {
        if (fInput.Size() >= INT32_MAX) return false; // the reader's offsets are 32-bit
        char magic[4] = {};
        // The stream must start with one of the two Musepack signatures, "MPCK" or "MP+". Seek(0)
        // then lets the demuxer read the header from the very start.
        if (fInput.Read(magic, 4) < 4 ||
            !(std::equal(magic, magic + 4, "MPCK") || std::equal(magic, magic + 3, "MP+")))
            return false;
        fInput.Seek(0);
        fReader = {ReadCb, SeekCb, TellCb, SizeCb, CanSeekCb, this};
        fDemux = mpc_demux_init(&fReader);
        if (!fDemux) return false;
        mpc_streaminfo si{};
        mpc_demux_get_info(fDemux, &si);
        fRate = si.sample_freq;
        fChans = si.channels;
        const mpc_int64_t len = mpc_streaminfo_get_length_samples(&si);
        // A length that is zero or negative leaves fTotalFrames at 0.
        fTotalFrames = len > 0 ? uint64_t(len) : 0;
        // Even digital silence costs tens of bytes per 1152-sample frame: a header promising
        // more than eight frames per byte of file is lying, and seeking in it would decode
        // for minutes.
        if (fTotalFrames / 1152 > uint64_t(fInput.Size()) * 8) return false;
        return true;
    }
    bool DecodeMore(TSampleBlock& out, int64_t&) override {
        mpc_frame_info fi{};
        fi.buffer = fBuffer;
        // fi.bits == -1 marks the end of the stream. The tries limit stops a run of empty frames
        // from looping without end.
        for (int tries = 0; tries < 64; ++tries) { // empty frames are skipped, not forever
            if (mpc_demux_decode(fDemux, &fi) != MPC_STATUS_OK || fi.bits == -1) return false;
            if (fi.samples == 0) continue;
            const size_t n =
                std::min<size_t>(size_t(fi.samples) * fChans, MPC_DECODER_BUFFER_LENGTH);
            out.resize(n);
            for (size_t i = 0; i < n; ++i) {
#ifdef MPC_FIXED_POINT
                // Fixed-point builds scale by the fraction bits, so full scale comes out as 1.0 as
                // in float builds.
                const float v = float(fBuffer[i]) / float(1 << MPC_FIXED_POINT_FRACTPART);
#else
                const float v = fBuffer[i];
#endif
                // Clamping before rounding maps +1.0 to 32767 and -1.0 to -32768.
                out[i] = int16_t(std::lrintf(std::clamp(v * 32768.0f, -32768.0f, 32767.0f)));
            }
            return true;
        }
        return false;
    }
    bool SeekNear(uint64_t frame) override {
        return mpc_demux_seek_sample(fDemux, frame) == MPC_STATUS_OK;
    }

    static TMpcDecoder* Self(mpc_reader* r) {
        return static_cast<TMpcDecoder*>(r->data);
    }
    static mpc_int32_t ReadCb(mpc_reader* r, void* p, mpc_int32_t n) {
        // A request for zero or fewer bytes returns 0 without touching the input.
        return n > 0 ? mpc_int32_t(Self(r)->fInput.Read(p, size_t(n))) : 0;
    }
    static mpc_bool_t SeekCb(mpc_reader* r, mpc_int32_t off) {
        return Self(r)->fInput.Seek(off);
    }
    static mpc_int32_t TellCb(mpc_reader* r) {
        return mpc_int32_t(Self(r)->fInput.Tell());
    }
    static mpc_int32_t SizeCb(mpc_reader* r) {
        // The cast is exact because Open rejects inputs of INT32_MAX bytes or more before the
        // demuxer is made.
        return mpc_int32_t(Self(r)->fInput.Size());
    }
    static mpc_bool_t CanSeekCb(mpc_reader*) {
        return MPC_TRUE;
    }
};

} // namespace

ORV_ADDON_EXPORT HORVCHANNEL OrvMPC_StreamCreateFile(bool mem, const void* file, uint64_t offset,
                                                     uint64_t length, uint32_t flags) {
    return OpenAddonDecoder<TMpcDecoder>(mem, file, offset, length, flags);
}

ORV_ADDON_EXPORT const TOrvAddonDescriptor* OrvAddonGetDescriptor() {
    // The function-local statics are built on the first call, so the returned pointer stays valid
    // for the whole run.
    static const TOrvAddonEntry entries[] = {ORV_ADDON_ENTRY(OrvMPC_StreamCreateFile)};
    static const TOrvAddonDescriptor desc =
        OrvAddonDescribe(kOrvMpcAddon, OrvMPC_StreamCreateFile, entries);
    return &desc;
}
