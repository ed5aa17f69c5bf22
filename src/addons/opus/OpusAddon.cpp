// orv_opus.so: Ogg Opus at 48 kHz as 16-bit samples.

#include "AddonDeclarations.h"
#include "AddonDecoder.h"
#include "AddonInput.h"
#include "AddonLog.h"
#include "FfmpegDecoder.h"

#include <opus/opusfile.h>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include <algorithm>
#include <cmath>

namespace {

// opusfile has no text for its codes; these are its own descriptions, shortened.
const char* OpusErrorText(int code) {
    switch (code) {
    case OP_EREAD: return "read failed";
    case OP_EFAULT: return "internal error (out of memory?)";
    case OP_EIMPL: return "uses a feature that is not implemented";
    case OP_EINVAL: return "invalid parameter";
    case OP_EBADHEADER: return "bad or missing Opus header";
    case OP_EVERSION: return "unknown Opus header version";
    case OP_EBADLINK: return "a link could not be found again";
    case OP_ENOSEEK: return "not seekable";
    case OP_EBADTIMESTAMP: return "bad first or last timestamp";
    default: return "unknown opusfile error";
    }
}

class TOpusDecoder : public TAddonDecoder {
public:
    ~TOpusDecoder() override {
        if (fFile) op_free(fFile);
    }
    TAddonInput fInput;
    OggOpusFile* fFile = nullptr;
    bool fStereo = false; // links differ in channel count: all become stereo
    std::vector<float> fFloat;

    bool Open() {
        const OpusFileCallbacks cb = {ReadCb, SeekCb, TellCb, nullptr};
        int error = 0;
        fFile = op_open_callbacks(this, &cb, nullptr, 0, &error);
        if (!fFile) {
            if (error != OP_ENOTFORMAT) AddonLogReason("opus", OpusErrorText(error));
            return false;
        }
        fRate = 48000;
        fChans = uint32_t(op_channel_count(fFile, 0));
        for (int i = 1; i < op_link_count(fFile); ++i)
            if (uint32_t(op_channel_count(fFile, i)) != fChans) fStereo = true;
        if (fStereo || fChans > 8) {
            fStereo = true;
            fChans = 2;
        }
        const ogg_int64_t total = op_pcm_total(fFile, -1);
        fTotalFrames = total > 0 ? uint64_t(total) : 0;
        if (const OpusTags* tags = op_tags(fFile, 0)) {
            for (int i = 0; i < tags->comments; ++i) {
                fOggTags.append(tags->user_comments[i], size_t(tags->comment_lengths[i]));
                fOggTags.push_back('\0');
            }
            if (!fOggTags.empty()) fOggTags.push_back('\0');
        }
        return true;
    }
    // Float output, rounded here: opusfile's own 16-bit path adds dither noise shaping that
    // costs a third of the decode time and is not wanted before the engine's mixer.
    bool DecodeMore(TSampleBlock& out, int64_t&) override {
        constexpr int kFrames = 5760; // 120 ms, the longest Opus packet
        fFloat.resize(size_t(kFrames) * fChans);
        for (int tries = 0; tries < 64; ++tries) { // a hole in the data is skipped, not forever
            const int got = fStereo
                                ? op_read_float_stereo(fFile, fFloat.data(), int(fFloat.size()))
                                : op_read_float(fFile, fFloat.data(), int(fFloat.size()), nullptr);
            if (got == OP_HOLE) continue;
            if (got <= 0) return false;
            out.resize(size_t(got) * fChans);
            for (size_t i = 0; i < out.size(); ++i)
                out[i] =
                    int16_t(std::lrintf(std::clamp(fFloat[i] * 32768.0f, -32768.0f, 32767.0f)));
            return true;
        }
        return false;
    }
    bool SeekNear(uint64_t frame) override { return op_pcm_seek(fFile, ogg_int64_t(frame)) == 0; }

    static TAddonInput& In(void* s) { return static_cast<TOpusDecoder*>(s)->fInput; }
    static int ReadCb(void* s, unsigned char* p, int n) {
        return n > 0 ? int(In(s).Read(p, size_t(n))) : 0;
    }
    static int SeekCb(void* s, opus_int64 off, int whence) {
        TAddonInput& in = In(s);
        const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? in.Tell() : in.Size();
        return in.Seek(base + off) ? 0 : -1;
    }
    static opus_int64 TellCb(void* s) { return In(s).Tell(); }
};

} // namespace

// libopusfile reads the stream's structure, exact length and tags; a single-link stream is
// then decoded by FFmpeg's Opus decoder, which is much faster than libopus. Chained streams
// (links may change channel count) stay with libopusfile.
ORV_ADDON_EXPORT HORVCHANNEL OrvOPUS_StreamCreateFile(bool mem, const void* file, uint64_t offset,
                                                      uint64_t length, uint32_t flags) {
    if (!AddonFlagsOk(flags)) return 0;
    TOpusDecoder* d = OpenDecoderOnInput<TOpusDecoder>(mem, file, offset, length);
    if (!d) return 0;
    if (op_link_count(d->fFile) == 1 && d->fTotalFrames > 0) {
        static const TFfmpegKind kOggOpus = {{"ogg"}, {AV_CODEC_ID_OPUS}, "opus"};
        TAddonDecoder* fast = FfmpegOpenDecoder(kOggOpus, mem, file, offset, length, flags);
        if (fast && fast->fRate == d->fRate && fast->fChans == d->fChans) {
            fast->fTotalFrames = d->fTotalFrames;
            fast->fOggTags = std::move(d->fOggTags);
            delete d;
            return CreateAddonChannel(fast, mem, file, flags);
        }
        delete fast;
    }
    return CreateAddonChannel(d, mem, file, flags);
}

ORV_ADDON_EXPORT const TOrvAddonDescriptor* OrvAddonGetDescriptor() {
    static const TOrvAddonEntry entries[] = {ORV_ADDON_ENTRY(OrvOPUS_StreamCreateFile)};
    static const TOrvAddonDescriptor desc =
        OrvAddonDescribe(kOrvOpusAddon, OrvOPUS_StreamCreateFile, entries);
    return &desc;
}
